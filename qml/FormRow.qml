// SPDX-License-Identifier: MIT
import QtQuick
import "."

// A settings row: the label on the left, its controls in a row on the right.
Item {
    id: root
    property string label
    property alias labelItem: labelText
    default property alias trailing: box.data

    implicitHeight: Math.max(labelText.implicitHeight, box.implicitHeight, 26)

    RowLabel {
        id: labelText
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, Math.max(0, root.width - box.width - 8))
        text: root.label
    }
    Row {
        id: box
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
    }
}
