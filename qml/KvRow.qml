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

    RowLabel {
        id: labelText
        anchors.left: parent.left
        anchors.right: valueText.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
    }
    Text {
        id: valueText
        textFormat: Text.PlainText
        // The value keeps its width unless that would leave the label less than its own or 40 % of
        // the row; then it is cut, never drawn over the label.
        width: Math.min(implicitWidth,
                        Math.max(0, root.width - Math.min(labelText.implicitWidth, root.width * 0.4) - 8))
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignRight
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: root.value
        color: Theme.text
        font.pixelSize: 14
        font.bold: true
    }
}
