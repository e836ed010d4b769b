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

        CardHd {
            width: parent.width
            height: Math.max(implicitHeight, 22)
            title: root.title
            tag: root.tag
            accent: root.accent
            tagSpacing: root.tagSpacing
        }
    }
}
