// SPDX-License-Identifier: MIT
import QtQuick
import "."

// A controlled switch: it shows `on` and only reports clicks, so the owner writes the model and the
// binding of `on` is never broken by the user.
Rectangle {
    id: root
    property bool on: false
    signal toggled

    // Reached by Tab and worked by Space or Enter, as a click would.
    activeFocusOnTab: true
    Keys.onSpacePressed: root.toggled()
    Keys.onReturnPressed: root.toggled()
    Keys.onEnterPressed: root.toggled()

    width: 52
    height: 30
    radius: 15
    color: Theme.over(on ? Qt.rgba(52 / 255, 224 / 255, 138 / 255, 0.30) : Qt.rgba(110 / 255, 150 / 255, 205 / 255, 0.55), Theme.cardSolid)
    border.width: 1
    border.color: Theme.over(on ? Theme.green : Qt.rgba(64 / 255, 140 / 255, 1, 0.35), Theme.cardSolid)

    Rectangle {
        objectName: "knob"
        width: 24
        height: 24
        radius: 12
        y: 3
        x: root.on ? root.width - 27 : 3
        color: root.on ? Theme.green : Theme.textSecondary
        Behavior on x { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }
    }
    HoverShade { shown: pointer.containsMouse && root.enabled }
    FocusRing {}
    MouseArea {
        id: pointer
        hoverEnabled: true
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.toggled()
    }
}
