// SPDX-License-Identifier: MIT
import QtQuick
import "."

// Pill-shaped choice; the selected one glows blue.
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

    height: 30
    radius: 15
    width: label.implicitWidth + 26
    gradient: selected ? selectedFill : null
    // A Rectangle with a transparent colour and no border draws nothing, gradient or not: the selected
    // state needs an opaque colour for its gradient to show.
    color: Theme.over(selected ? Theme.blue : Qt.rgba(110 / 255, 150 / 255, 205 / 255, 0.30), Theme.cardSolid)
    border.color: Theme.over(selected ? "transparent" : Qt.rgba(140 / 255, 190 / 255, 1, 0.30), Theme.cardSolid)
    border.width: selected ? 0 : 1

    Gradient {
        id: selectedFill
        orientation: Gradient.Horizontal
        GradientStop { position: 0.0; color: "#35c2ff" }
        GradientStop { position: 1.0; color: "#2e7bff" }
    }
    Text {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: root.text
        color: root.selected ? Theme.chipSelectedText : Theme.textSecondary
        font.pixelSize: 13
        font.bold: root.selected
    }
    HoverShade { shown: pointer.containsMouse && root.enabled }
    FocusRing {}
    MouseArea {
        id: pointer
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
