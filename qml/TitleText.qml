// SPDX-License-Identifier: MIT
import QtQuick
import "."

// Section title over a red brush stroke that fades to the right.
Item {
    id: root
    property alias text: label.text

    implicitWidth: label.implicitWidth + 6
    implicitHeight: label.implicitHeight + 2

    Rectangle {
        width: root.width
        height: root.implicitHeight
        anchors.verticalCenter: parent.verticalCenter
        radius: 3
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: Qt.rgba(1.0, 0.23, 0.31, 0.52) }
            GradientStop { position: 0.58; color: Qt.rgba(1.0, 0.23, 0.31, 0.24) }
            GradientStop { position: 1.0; color: Qt.rgba(1.0, 0.23, 0.31, 0.0) }
        }
    }

    Text {
        id: label
        textFormat: Text.PlainText
        x: 3
        width: Math.max(0, root.width - 6)
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        color: Theme.titleText
        font.pixelSize: 17
        font.bold: true
        font.letterSpacing: 1
    }
}
