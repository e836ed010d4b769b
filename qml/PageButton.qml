// SPDX-License-Identifier: MIT
import QtQuick
import "."

// Action button of the safety page: plain blue, green for the main action (`primary`) or amber for one
// that needs thought (`warn`).
Rectangle {
    id: root
    property string text
    property bool primary: false
    property bool warn: false
    readonly property bool down: area.pressed
    readonly property color accent: warn ? Theme.amber : primary ? Theme.green : Theme.blue
    signal tapped

    // Reached by Tab and worked by Space or Enter, as a click would.
    activeFocusOnTab: true
    Keys.onSpacePressed: root.tapped()
    Keys.onReturnPressed: root.tapped()
    Keys.onEnterPressed: root.tapped()

    height: 40
    width: Math.max(78, label.implicitWidth + 28)
    // Greyed while it would be refused (a write already running).
    opacity: enabled ? 1 : 0.45
    radius: 9
    border.width: 1
    // Opaque over the page (no seam at fractional scales).
    color: Theme.over(down ? Qt.rgba(53 / 255, 194 / 255, 1, 0.3)
                           : warn ? Qt.rgba(1, 181 / 255, 71 / 255, 0.14)
                           : primary ? Qt.rgba(52 / 255, 224 / 255, 138 / 255, 0.14)
                           : Qt.rgba(110 / 255, 150 / 255, 205 / 255, 0.45), Theme.pageBg)
    border.color: Theme.over(warn ? Qt.rgba(1, 181 / 255, 71 / 255, 0.6)
                                  : primary ? Qt.rgba(52 / 255, 224 / 255, 138 / 255, 0.6)
                                  : Qt.rgba(64 / 255, 140 / 255, 1, 0.4), Theme.pageBg)

    Text {
        id: label
        objectName: "pageButtonLabel"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: root.text
        color: root.accent
        font.pixelSize: 16
    }
    HoverShade { shown: area.containsMouse && root.enabled }
    FocusRing {}
    MouseArea {
        id: area
        hoverEnabled: true
        anchors.fill: parent
        cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.tapped()
    }
}
