// SPDX-License-Identifier: MIT
import QtQuick
import "."

// One contact: label left, value right; a value with a link opens it.
Item {
    id: root
    property string label
    property string value
    property string link

    implicitHeight: Math.max(labelText.implicitHeight, valueText.implicitHeight) + 4

    Text {
        id: labelText
        textFormat: Text.PlainText
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        color: Theme.textSecondary
        font.pixelSize: 14
    }
    Text {
        id: valueText
        objectName: "contactValue"
        textFormat: Text.PlainText
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, Math.max(0, root.width - labelText.implicitWidth - 24))
        horizontalAlignment: Text.AlignRight
        text: root.value
        color: root.link !== "" ? Theme.blue : Theme.text
        font.pixelSize: 14
        font.bold: true
        elide: Text.ElideRight
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.link !== ""
        cursorShape: root.link !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: Qt.openUrlExternally(root.link)
    }
}
