// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import "."

// Push button of the pages: soft blue fill, brighter while pressed.
Button {
    id: root
    implicitWidth: 78
    implicitHeight: 36
    // Enter works a focused button as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    HoverHandler {
        cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    background: Rectangle {
        radius: 9
        color: Theme.over(root.down ? Qt.rgba(53 / 255, 194 / 255, 1, 0.28) : Qt.rgba(110 / 255, 150 / 255, 205 / 255, 0.55), Theme.cardSolid)
        border.color: Theme.over(root.down ? "#35c2ff" : Qt.rgba(64 / 255, 140 / 255, 1, 0.35), Theme.cardSolid)
        border.width: 1
        HoverShade { shown: root.hovered && root.enabled }
        FocusRing {
            target: root
            shown: root.visualFocus
            targetRadius: 9
        }
    }
    contentItem: Text {
        textFormat: Text.PlainText
        text: root.text
        color: "#35c2ff"
        font.pixelSize: 14
        // A label longer than a fixed-width button shrinks a little, then elides; it never runs over.
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 12
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        opacity: root.enabled ? 1 : 0.5
    }
}
