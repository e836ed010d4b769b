// SPDX-License-Identifier: MIT
import QtQuick
import "."

// Says, above the values, that they stopped updating or that the link failed or dropped, since when and
// why; the system's own words, where there are any, on a line of their own. Hidden while data flows.
Rectangle {
    id: root
    readonly property bool down: Bms.link.linkDown
    // A replay that played to its end is no fault: said quietly.
    readonly property bool ended: down && Bms.link.downKind === "ended"
    visible: Bms.link.stale || down
    height: visible ? column.implicitHeight + 20 : 0
    radius: 12
    readonly property color tone: ended ? Theme.textWeak : down ? Theme.red : Theme.amber
    color: Theme.over(Qt.rgba(tone.r, tone.g, tone.b, 0.12), Theme.cardSolid)
    border.color: Theme.over(Qt.rgba(tone.r, tone.g, tone.b, 0.55), Theme.cardSolid)
    border.width: 1

    Row {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 10
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            radius: 4
            color: root.tone
        }
        Column {
            id: column
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 18
            spacing: 2
            Text {
                id: label
                objectName: "staleText"
                width: parent.width
                textFormat: Text.PlainText
                text: root.ended
                      ? Bms.link.downReason + (Bms.pack.noData ? "" : qsTr("，以下为回放的最后数值"))
                      : root.down
                      ? (Bms.link.downKind === "failed" ? qsTr("连接失败：自 ") : qsTr("连接已断开：自 ")) + Bms.link.downSince
                        + qsTr(" 起 · ") + Bms.link.downReason + (Bms.pack.noData ? "" : qsTr("，以下为最后收到的数值"))
                      : qsTr("数据已停滞：自 ") + Bms.link.staleSince + qsTr(" 起未收到新数据，以下为最后收到的数值")
                color: root.tone
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "downDetailText"
                visible: root.down && Bms.link.commDetail !== ""
                width: parent.width
                textFormat: Text.PlainText
                text: qsTr("详细信息：") + Bms.link.commDetail
                color: Theme.textWeak
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
    }
}
