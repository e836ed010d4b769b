// SPDX-License-Identifier: MIT
import QtQuick
import "."

// Small red pill for an action that throws data away at once.
Rectangle {
    id: root
    property string text: qsTr("清空")
    signal clicked

    height: 26
    radius: 12
    width: label.implicitWidth + 20
    color: Theme.over(Qt.rgba(1, 90 / 255, 106 / 255, 0.1), Theme.cardSolid)
    border.width: 1
    border.color: Theme.over(Qt.rgba(1, 90 / 255, 106 / 255, 0.45), Theme.cardSolid)

    Text {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: root.text
        color: Theme.red
        font.pixelSize: 12
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
