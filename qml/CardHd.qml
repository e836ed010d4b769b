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
        horizontalAlignment: Text.AlignRight
        text: root.tag
        color: Theme.textWeak
        font.pixelSize: 12
        font.letterSpacing: root.tagSpacing
        elide: Text.ElideRight
    }
}
