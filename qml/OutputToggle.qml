// SPDX-License-Identifier: MIT
import QtQuick
import "."

// One module output of the run-control card. It shows only what the module reports (`active`), never
// what was last commanded, and reports clicks only while `interactive`; the page decides what to send.
Rectangle {
    id: root
    property string label
    // The module's real state of this output.
    property bool active: false
    // Output number of the run-control command: 0 charge, 1 discharge, 2 GCD, 3 balancing.
    property int which: 0
    property bool interactive: false
    signal clicked

    // Reached by Tab and worked by Space or Enter, as a click would.
    activeFocusOnTab: interactive
    Keys.onSpacePressed: if (root.interactive) root.clicked()
    Keys.onReturnPressed: if (root.interactive) root.clicked()
    Keys.onEnterPressed: if (root.interactive) root.clicked()

    height: 46
    radius: 10
    border.width: 1
    color: Theme.over(active ? Qt.rgba(52 / 255, 224 / 255, 138 / 255, 0.12) : Qt.rgba(110 / 255, 150 / 255, 205 / 255, 0.10), Theme.cardSolid)
    // Only a tile that takes clicks has the frame of a button; a read-only one is flat.
    border.color: interactive ? Theme.over(active ? Qt.rgba(52 / 255, 224 / 255, 138 / 255, 0.45) : Qt.rgba(140 / 255, 190 / 255, 1, 0.18), Theme.cardSolid)
                              : color

    Row {
        anchors.centerIn: parent
        spacing: 8
        Rectangle {
            objectName: "toggleDot"
            width: 8
            height: 8
            radius: 4
            anchors.verticalCenter: parent.verticalCenter
            color: root.active ? Theme.green : Theme.off
        }
        Text {
            objectName: "toggleLabel"
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            color: root.active ? Theme.green : Theme.textWeak
            font.pixelSize: 14
            font.bold: root.active
        }
    }
    HoverShade { shown: pointer.containsMouse && root.interactive }
    FocusRing {}
    MouseArea {
        id: pointer
        hoverEnabled: true
        objectName: "toggleArea"
        anchors.fill: parent
        cursorShape: root.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (root.interactive) root.clicked()
    }
}
