// SPDX-License-Identifier: MIT
import QtQuick
import "."

// Peak tile of the curves page: an empty ring and the title, the value in the tile colour, a foot line.
Rectangle {
    id: root
    property string title
    property color c: Theme.blue
    property string value
    property string foot

    height: 110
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
                width: 24
                height: 24
                radius: 12
                color: "transparent"
                border.color: root.c
                border.width: 2
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, root.width - 26 - 32)
                elide: Text.ElideRight
                text: root.title
                color: Theme.textSecondary
                font.pixelSize: 13
                font.letterSpacing: 1
            }
        }
        Text {
            objectName: "statValue"
            textFormat: Text.PlainText
            anchors.top: top.bottom
            anchors.topMargin: 7
            width: parent.width
            text: root.value
            color: root.c
            font.pixelSize: 26
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Text {
            objectName: "statFoot"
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
