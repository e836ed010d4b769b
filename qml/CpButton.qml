// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls

// Push button of the pages: soft blue fill, brighter while pressed.
Button {
    id: root
    implicitWidth: 78
    implicitHeight: 36

    background: Rectangle {
        radius: 9
        color: Theme.over(root.down ? Qt.rgba(53 / 255, 194 / 255, 1, 0.28) : Qt.rgba(110 / 255, 150 / 255, 205 / 255, 0.55), Theme.cardSolid)
        border.color: Theme.over(root.down ? "#35c2ff" : Qt.rgba(64 / 255, 140 / 255, 1, 0.35), Theme.cardSolid)
        border.width: 1
    }
    contentItem: Text {
        textFormat: Text.PlainText
        text: root.text
        color: "#35c2ff"
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        opacity: root.enabled ? 1 : 0.5
    }
}
