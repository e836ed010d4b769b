// SPDX-License-Identifier: MIT
import QtQuick
import "."

// One note of the cells page: a coloured mark with the title, the explanation under it.
Column {
    id: root
    property string title
    property color c: Theme.blue
    property string description

    spacing: 4
    bottomPadding: 2

    Row {
        spacing: 8
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 3
            height: 11
            color: root.c
        }
        Text {
            objectName: "adviceTitle"
            textFormat: Text.PlainText
            text: root.title
            color: Theme.text
            font.pixelSize: 14
            font.bold: true
        }
    }
    Text {
        objectName: "adviceText"
        textFormat: Text.PlainText
        width: root.width
        text: root.description
        color: Theme.textSecondary
        font.pixelSize: 13
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        lineHeight: 1.35
    }
}
