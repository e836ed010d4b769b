// SPDX-License-Identifier: MIT
import QtQuick
import "."

// A protection function of the pack, always shown as enabled.
Rectangle {
    id: root
    property string title
    property string foot

    height: 112
    radius: 14
    color: Theme.tileFill
    border.color: Theme.cardBorder
    border.width: 1

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 13
        spacing: 4
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: "🛡 " + root.title
            color: Theme.textSecondary
            font.pixelSize: 13
            elide: Text.ElideRight
        }
        Text {
            topPadding: 2
            text: "已启用"
            color: Theme.green
            font.pixelSize: 24
            font.weight: Font.DemiBold
        }
    }
    Text {
        objectName: "protFoot"
        textFormat: Text.PlainText
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 13
        text: root.foot
        color: Theme.textWeak
        font.pixelSize: 12
        elide: Text.ElideRight
    }
}
