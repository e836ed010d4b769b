// SPDX-License-Identifier: MIT
import QtQuick
import "."

// One of the two run-control mode buttons: green while its mode is the model's.
Rectangle {
    id: root
    property string text
    property bool selected: false
    signal clicked

    // Reached by Tab and worked by Space or Enter, as a click would.
    activeFocusOnTab: true
    Keys.onSpacePressed: root.clicked()
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    height: 40
    radius: 9
    border.width: 1
    color: Theme.over(selected ? Qt.rgba(52 / 255, 224 / 255, 138 / 255, 0.14) : Qt.rgba(110 / 255, 150 / 255, 205 / 255, 0.10), Theme.cardSolid)
    border.color: Theme.over(selected ? Theme.green : Qt.rgba(140 / 255, 190 / 255, 1, 0.18), Theme.cardSolid)

    Text {
        objectName: "modeLabel"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 12)
        horizontalAlignment: Text.AlignHCenter
        text: root.text
        color: root.selected ? Theme.green : Theme.textSecondary
        font.pixelSize: 14
        font.bold: root.selected
        elide: Text.ElideRight
    }
    HoverShade { shown: pointer.containsMouse && root.enabled }
    FocusRing {}
    MouseArea {
        id: pointer
        hoverEnabled: true
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
