// SPDX-License-Identifier: MIT
import QtQuick
import "."

// A protection function of the pack with the threshold the module reported; "未读回" until it has.
Rectangle {
    id: root
    property string title
    // The threshold as reported, and a line beneath it; `known` false until the module has said.
    property string value
    property string foot
    property bool known: false

    height: 112
    radius: 14
    color: Theme.over(Theme.tileFill, Theme.pageBg)
    border.color: Theme.over(Theme.cardBorder, Theme.pageBg)
    border.width: 1

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 13
        spacing: 4
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: "🛡 " + root.title
            color: Theme.textSecondary
            font.pixelSize: 13
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            objectName: "protValue"
            width: parent.width
            topPadding: 2
            text: root.known ? root.value : qsTr("未读回")
            color: root.known ? Theme.green : Theme.textWeak
            font.pixelSize: root.known ? 24 : 20
            font.weight: Font.DemiBold
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 14
            elide: Text.ElideRight
        }
    }
    Text {
        objectName: "protFoot"
        textFormat: Text.PlainText
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 13
        text: root.known ? root.foot : qsTr("连接模块后读取（0x24）")
        color: Theme.textWeak
        font.pixelSize: 12
        elide: Text.ElideRight
    }
}
