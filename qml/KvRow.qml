// SPDX-License-Identifier: MIT
import QtQuick
import "."

// Label on the left, bold value on the right.
Item {
    id: root
    property string label
    property string value
    property alias valueItem: valueText

    implicitHeight: Math.max(labelText.implicitHeight, valueText.implicitHeight)
    implicitWidth: labelText.implicitWidth + valueText.implicitWidth + 8

    Text {
        id: labelText
        textFormat: Text.PlainText
        anchors.left: parent.left
        anchors.right: valueText.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        color: Theme.textSecondary
        font.pixelSize: 14
        elide: Text.ElideRight
    }
    Text {
        id: valueText
        textFormat: Text.PlainText
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: root.value
        color: Theme.text
        font.pixelSize: 14
        font.bold: true
    }
}
