// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import "."

// Shown instead of the monitor when another copy already runs: a user who started it from a menu
// would otherwise see nothing happen.
Window {
    id: root
    property string message

    visible: true
    width: 440
    height: 180
    minimumWidth: 360
    minimumHeight: 160
    title: qsTr("Kestrelon · BMS 实时监测")
    color: Theme.pageBg

    Column {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16
        Text {
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.Wrap
            text: root.message
            color: Theme.text
            font.pixelSize: 15
            lineHeight: 1.3
        }
        CpButton {
            anchors.right: parent.right
            text: qsTr("确定")
            onClicked: root.close()
        }
    }
}
