// SPDX-License-Identifier: MIT
import QtQuick
import "."

// On/off state of one output as reported by the module.
Rectangle {
    id: root
    property string label
    property bool on: false
    property bool warn: false

    readonly property color accent: !on ? Theme.off : (warn ? Theme.amber : Theme.green)

    height: 34
    radius: 9
    color: !on ? Qt.rgba(110 / 255, 150 / 255, 205 / 255, 0.10)
               : (warn ? Qt.rgba(1, 181 / 255, 71 / 255, 0.10) : Qt.rgba(52 / 255, 224 / 255, 138 / 255, 0.10))
    border.color: !on ? Qt.rgba(140 / 255, 190 / 255, 1, 0.18)
                      : (warn ? Qt.rgba(1, 181 / 255, 71 / 255, 0.40) : Qt.rgba(52 / 255, 224 / 255, 138 / 255, 0.35))
    border.width: 1

    Row {
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            width: 6
            height: 6
            radius: 3
            anchors.verticalCenter: parent.verticalCenter
            color: root.accent
        }
        Text {
            objectName: "chipText"
            text: root.label + (root.on ? " 开" : " 关")
            color: root.on ? root.accent : Theme.textWeak
            font.pixelSize: 13
            font.bold: root.on
        }
    }
}
