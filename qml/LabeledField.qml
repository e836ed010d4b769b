// SPDX-License-Identifier: MIT
import QtQuick
import "."

// A fixed-width label and whatever fills the rest of the row (a field, a field and a button, ...).
Item {
    id: root
    property string label
    property real labelWidth: 72
    default property alias body: slot.data

    implicitHeight: Math.max(36, slot.childrenRect.height)

    Text {
        textFormat: Text.PlainText
        anchors.verticalCenter: parent.verticalCenter
        width: root.labelWidth
        text: root.label
        color: Theme.textSecondary
        font.pixelSize: 14
        elide: Text.ElideRight
    }
    Item {
        id: slot
        x: root.labelWidth
        width: root.width - root.labelWidth
        height: root.height
    }
}
