// SPDX-License-Identifier: MIT
import QtQuick
import "."

// Says, above the values, that they stopped updating and since when; hidden while data flows.
Rectangle {
    id: root
    visible: Bms.stale
    height: visible ? label.implicitHeight + 20 : 0
    radius: 12
    color: Qt.rgba(1, 181 / 255, 71 / 255, 0.12)
    border.color: Qt.rgba(1, 181 / 255, 71 / 255, 0.55)
    border.width: 1

    Row {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 10
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            radius: 4
            color: Theme.amber
        }
        Text {
            id: label
            objectName: "staleText"
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 18
            text: "数据已停滞：自 " + Bms.staleSince + " 起未收到新数据，以下为最后收到的数值"
            color: Theme.amber
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
    }
}
