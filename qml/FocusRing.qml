// SPDX-License-Identifier: MIT
import QtQuick
import "."

// The keyboard focus mark of every control: a ring in the accent just outside it. Only a border, so it
// shows no seam at any scale.
Rectangle {
    property Item target: parent
    property bool shown: target !== null && target.activeFocus
    property real targetRadius: target && target.radius !== undefined ? target.radius : 8

    objectName: "focusRing"
    x: -3
    y: -3
    width: target ? target.width + 6 : 0
    height: target ? target.height + 6 : 0
    radius: targetRadius + 3
    z: 100
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: Theme.focusRing
}
