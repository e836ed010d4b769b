// SPDX-License-Identifier: MIT
import QtQuick
import "."

// Stat tile: icon ring and title, a large value with its unit, and a foot line.
Rectangle {
    id: root
    property string title
    property string icon
    property color ic: Theme.blue
    property string value
    property string unit
    property string foot

    height: 118
    radius: 14
    color: Theme.over(Theme.tileFill, Theme.pageBg)
    border.color: Theme.over(Theme.cardBorder, Theme.pageBg)
    border.width: 1

    Item {
        anchors.fill: parent
        anchors.margins: 13

        Row {
            id: top
            spacing: 8
            Rectangle {
                width: 28
                height: 28
                radius: 14
                color: "transparent"
                border.color: root.ic
                border.width: 2
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: root.icon
                    color: root.ic
                    font.pixelSize: 14
                    font.bold: true
                }
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                color: Theme.textSecondary
                font.pixelSize: 13
                font.letterSpacing: 1
            }
        }
        Row {
            anchors.top: top.bottom
            anchors.topMargin: 9
            spacing: 4
            Text {
                objectName: "tileValue"
                textFormat: Text.PlainText
                text: root.value
                color: root.ic
                font.pixelSize: 29
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                anchors.baseline: parent.children[0].baseline
                text: root.unit
                color: Theme.textSecondary
                font.pixelSize: 13
            }
        }
        Text {
            objectName: "tileFoot"
            textFormat: Text.PlainText
            anchors.bottom: parent.bottom
            width: parent.width
            text: root.foot
            color: Theme.textWeak
            font.pixelSize: 12
            elide: Text.ElideRight
        }
    }
}
