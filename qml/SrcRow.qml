// SPDX-License-Identifier: MIT
import QtQuick
import "."

// One data source as a radio row. Lit only from the model's source, never from a click, so exactly
// one row is lit whatever the user does; a click asks the model to switch.
Item {
    id: root
    property string mode
    property string label
    readonly property bool on: Bms.link.srcMode === mode
    readonly property string status: on ? (Bms.link.commStatus !== "" ? Bms.link.commStatus : qsTr("未连接")) : ""
    // From the link's state, never from the words of its status (which follow the language): green while
    // the link is up, stale or not; a failure or a drop turns it off whatever the text says.
    readonly property bool connected: on && (Bms.link.linkState === "live" || Bms.link.linkState === "stale")

    // Reached by Tab and worked by Space or Enter, as a click would.
    activeFocusOnTab: true
    Keys.onSpacePressed: Bms.link.setSrcMode(root.mode)
    Keys.onReturnPressed: Bms.link.setSrcMode(root.mode)
    Keys.onEnterPressed: Bms.link.setSrcMode(root.mode)

    implicitHeight: 34

    Rectangle {
        id: ring
        objectName: "srcRing"
        width: 24
        height: 24
        radius: 12
        anchors.verticalCenter: parent.verticalCenter
        color: "transparent"
        border.width: 2
        border.color: root.on ? Theme.blue : Theme.textWeak
        Behavior on border.color { ColorAnimation { duration: 150 } }
        Rectangle {
            anchors.centerIn: parent
            width: 10
            height: 10
            radius: 5
            visible: root.on
            color: Theme.blue
        }
    }
    Text {
        id: labelText
        objectName: "srcLabel"
        textFormat: Text.PlainText
        anchors.left: ring.right
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, root.width - ring.width - 10 - 60)
        text: root.label
        color: root.on ? Theme.blue : Theme.text
        font.pixelSize: 16
        elide: Text.ElideRight
    }
    Text {
        objectName: "srcStatus"
        textFormat: Text.PlainText
        anchors.left: labelText.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignRight
        text: root.status
        color: root.connected ? Theme.green : Theme.textWeak
        font.pixelSize: 12
        elide: Text.ElideRight
    }
    HoverShade { shown: pointer.containsMouse && root.enabled }
    FocusRing {}
    MouseArea {
        id: pointer
        hoverEnabled: true
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: Bms.link.setSrcMode(root.mode)
    }
}
