// SPDX-License-Identifier: MIT
import QtQuick
import "."

// A light veil over a control while the pointer is over it: what can be clicked answers the pointer.
Rectangle {
    property bool shown: false
    objectName: "hoverShade"
    anchors.fill: parent
    radius: parent.radius !== undefined ? parent.radius : 0
    color: Theme.text
    opacity: shown ? 0.07 : 0
    visible: opacity > 0
}
