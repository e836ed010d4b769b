// SPDX-License-Identifier: MIT
import QtQuick
import "."

// Stand-in for a page whose content is not built yet: shows its title so navigation can be checked.
Item {
    id: root
    property string title

    Text {
        objectName: "placeholderTitle"
        anchors.centerIn: parent
        text: root.title
        color: Theme.textSecondary
        font.pixelSize: 22
        font.letterSpacing: 2
    }
}
