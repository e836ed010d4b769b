// SPDX-License-Identifier: MIT
import QtQuick
import "."

// Card header of the cells page: a plain, slightly shorter accent bar than the other pages' cards,
// the title, and a quiet tag at the right.
Item {
    id: root
    property string title
    property string tag

    implicitHeight: Math.max(titleText.implicitHeight, tagText.implicitHeight)
    implicitWidth: 200

    Row {
        id: lead
        spacing: 8
        anchors.verticalCenter: parent.verticalCenter
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 3
            height: 14
            color: Theme.blue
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
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, 190, Math.max(0, root.width - lead.width - 8))
        horizontalAlignment: Text.AlignRight
        text: root.tag
        color: Theme.textWeak
        font.pixelSize: 12
        font.letterSpacing: 1
        elide: Text.ElideRight
    }
}
