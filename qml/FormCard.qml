// SPDX-License-Identifier: MIT
import QtQuick
import "."

// A card of the settings page: accent bar, title and tag over a column that the card grows with.
CAppCard {
    id: root
    property string title
    property string tag
    property color accent: Theme.blue
    property real tagSpacing: 2
    property alias spacing: body.spacing
    default property alias rows: body.data

    height: body.implicitHeight + 32

    Column {
        id: body
        width: parent.width
        spacing: 10

        Item {
            width: parent.width
            height: Math.max(titleText.implicitHeight, 22)
            Row {
                id: lead
                spacing: 8
                anchors.verticalCenter: parent.verticalCenter
                Rectangle {
                    width: 3
                    height: 16
                    radius: 2
                    anchors.verticalCenter: parent.verticalCenter
                    color: root.accent
                }
                TitleText { id: titleText; text: root.title }
            }
            Text {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, Math.max(0, parent.width - lead.width - 8))
                horizontalAlignment: Text.AlignRight
                text: root.tag
                color: Theme.textWeak
                font.pixelSize: 12
                font.letterSpacing: root.tagSpacing
                elide: Text.ElideRight
            }
        }
    }
}
