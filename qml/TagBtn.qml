// SPDX-License-Identifier: MIT
import QtQuick

// Small outlined tag in one colour.
Rectangle {
    id: root
    property string text
    property color c: "#35c2ff"
    signal clicked

    height: 26
    radius: 12
    width: label.implicitWidth + 20
    color: Theme.over(Qt.rgba(c.r, c.g, c.b, 0.08), Theme.cardSolid)
    border.color: Theme.over(Qt.rgba(c.r, c.g, c.b, 0.45), Theme.cardSolid)
    border.width: 1

    Text {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: root.text
        color: root.c
        font.pixelSize: 12
    }
    MouseArea {
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
