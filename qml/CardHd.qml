// SPDX-License-Identifier: MIT
import QtQuick
import "."

// Card header: accent bar, title, and a quiet tag at the right. The bar is the blue gradient `Bar3`
// unless `accent` is given, which draws it plain in that colour.
Item {
    id: root
    property string title
    property string tag
    property color accent: "transparent"
    property real barHeight: 16
    property real tagSpacing: 1

    implicitHeight: Math.max(titleText.implicitHeight, tagText.implicitHeight)
    implicitWidth: 200

    Row {
        id: lead
        spacing: 8
        anchors.verticalCenter: parent.verticalCenter
        Bar3 {
            visible: root.accent.a === 0
            height: root.barHeight
            anchors.verticalCenter: parent.verticalCenter
        }
        Rectangle {
            visible: root.accent.a > 0
            width: 3
            height: root.barHeight
            radius: 2
            anchors.verticalCenter: parent.verticalCenter
            color: root.accent
        }
        TitleText {
            id: titleText
            objectName: "cardTitle"
            // The bar and the gap before the title take 11 px; a title wider than the rest is cut.
            width: Math.min(implicitWidth, Math.max(0, root.width - 11))
            text: root.title
        }
    }
    Text {
        id: tagText
        objectName: "cardTag"
        textFormat: Text.PlainText
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, 190, Math.max(0, root.width - lead.width - 8))
        // A tag with no room beside the title is left out rather than drawn over it (a Text of width 0
        // is not cut at all).
        visible: width >= Math.min(implicitWidth, 40)
        horizontalAlignment: Text.AlignRight
        text: root.tag
        color: Theme.textWeak
        font.pixelSize: 12
        font.letterSpacing: root.tagSpacing
        elide: Text.ElideRight
    }
}
