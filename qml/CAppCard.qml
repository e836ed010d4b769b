// SPDX-License-Identifier: MIT
import QtQuick
import "."

// Card container: rounded navy glass with a soft drop shadow; children sit inside the padding.
Rectangle {
    id: root
    property real pad: 14
    default property alias content: inner.data

    radius: 14
    color: Theme.cardSolid
    border.color: Theme.cardBorderSolid
    border.width: 1

    Rectangle {
        z: -1
        anchors.fill: parent
        anchors.topMargin: 6
        anchors.bottomMargin: -6
        anchors.leftMargin: 3
        anchors.rightMargin: -3
        radius: root.radius
        color: Qt.rgba(0, 0, 0, 0.18)
    }

    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: root.pad
    }
}
