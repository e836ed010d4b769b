// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import "."

// Alarms: the communication events followed by the alarm entries in one list, one button that clears
// both, the link's health while a link is the source, and the pack's protection functions.
Item {
    id: root
    readonly property bool wide: width > Theme.wideWidth
    // All events come before all alarms; both lists are newest first.
    readonly property var entries: root.joined(Bms.log.events, Bms.alarmCenter.alarms)
    readonly property int eventCount: Bms.log.events.length

    Flickable {
        id: flick
        anchors.fill: parent
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: content.height + 2 * Theme.pagePad
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: content
            x: Theme.pagePad
            y: Theme.pagePad
            width: root.width - 2 * Theme.pagePad
            spacing: Theme.cardSpacing

            CAppCard {
                objectName: "alarmCard"
                width: parent.width
                height: cardColumn.height + 32

                Column {
                    id: cardColumn
                    width: parent.width
                    spacing: 10

                    Item {
                        width: parent.width
                        height: 26
                        Row {
                            id: lead
                            spacing: 8
                            anchors.verticalCenter: parent.verticalCenter
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 3
                                height: 16
                                radius: 2
                                color: Theme.blue
                            }
                            TitleText { text: qsTr("告警与事件") }
                        }
                        Row {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            Text {
                                objectName: "alarmCountText"
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                // Gives way to the title on a narrow page.
                                width: Math.min(implicitWidth, Math.max(0, parent.parent.width - lead.width - clearButton.width - 24))
                                elide: Text.ElideRight
                                text: (root.eventCount + Bms.alarmCenter.alarmCount) + qsTr(" 条 · 通讯事件 ") + root.eventCount
                                color: Theme.textWeak
                                font.pixelSize: 12
                            }
                            Rectangle {
                                id: clearButton
                                objectName: "clearButton"
                                height: 26
                                radius: 12
                                width: clearLabel.implicitWidth + 20
                                color: Theme.over(Qt.rgba(1, 90 / 255, 106 / 255, 0.1), Theme.cardSolid)
                                border.color: Theme.over(Qt.rgba(1, 90 / 255, 106 / 255, 0.45), Theme.cardSolid)
                                border.width: 1
                                Text {
                                    id: clearLabel
                                    anchors.centerIn: parent
                                    text: qsTr("清空")
                                    color: Theme.red
                                    font.pixelSize: 12
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: Bms.alarmCenter.clearAlarms()
                                }
                            }
                        }
                    }

                    // Grows with the list up to 80 % of the page, then the list scrolls inside the card.
                    // It reaches 12 into the card's padding so the scroll bar sits there, clear of the
                    // times at the right end of the rows.
                    Flickable {
                        id: listFlick
                        objectName: "alarmList"
                        width: parent.width + 12
                        height: Math.min(list.height, root.height * 0.8)
                        contentWidth: width
                        contentHeight: list.height
                        flickableDirection: Flickable.VerticalFlick
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true
                        ScrollBar.vertical: ScrollBar {
                            policy: listFlick.contentHeight > listFlick.height ? ScrollBar.AlwaysOn
                                                                               : ScrollBar.AlwaysOff
                        }

                        Column {
                            id: list
                            width: cardColumn.width
                            Repeater {
                                model: root.entries
                                delegate: AlarmItem {
                                    required property var modelData
                                    required property int index
                                    objectName: "alarmItem" + index
                                    level: modelData.level || ""
                                    title: modelData.title || ""
                                    desc: modelData.desc || ""
                                    time: modelData.time || ""
                                }
                            }
                            Item {
                                width: parent.width
                                height: emptyText.implicitHeight + 12
                                visible: root.entries.length === 0
                                Text {
                                    id: emptyText
                                    objectName: "alarmEmptyText"
                                    y: 6
                                    text: qsTr("暂无告警与事件记录")
                                    color: Theme.textWeak
                                    font.pixelSize: 14
                                }
                            }
                        }
                    }
                }
            }

            LinkHealthCard {
                objectName: "linkHealthCard"
                width: parent.width
                wide: root.wide
                visible: Bms.link.srcMode !== "sim"
            }

            // The protocol's own lines (frames seen, heartbeat and report contents): for diagnosis, folded
            // away unless asked for.
            CAppCard {
                id: diagCard
                objectName: "diagnosticsCard"
                property bool open: false
                width: parent.width
                height: diagColumn.height + 32
                Column {
                    id: diagColumn
                    width: parent.width
                    spacing: 8
                    Item {
                        width: parent.width
                        height: 26
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: (diagCard.open ? "▾ " : "▸ ") + qsTr("通讯诊断（") + Bms.log.diagnostics.length + qsTr(" 条）")
                            color: Theme.textSecondary
                            font.pixelSize: 14
                        }
                        MouseArea {
                            objectName: "diagnosticsToggle"
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: diagCard.open = !diagCard.open
                        }
                    }
                    Column {
                        objectName: "diagnosticsList"
                        width: parent.width
                        visible: diagCard.open
                        Repeater {
                            model: diagCard.open ? Bms.log.diagnostics : []
                            delegate: AlarmItem {
                                required property var modelData
                                level: modelData.level || ""
                                title: modelData.title || ""
                                desc: modelData.desc || ""
                                time: modelData.time || ""
                            }
                        }
                    }
                }
            }

            // The module's protection thresholds as it reported them (0x24); nothing before a report.
            Grid {
                id: protGrid
                objectName: "protTiles"
                readonly property var prot: Bms.protection.protThresholds
                readonly property bool known: prot.ov !== undefined
                width: parent.width
                columns: root.wide ? 4 : 2
                columnSpacing: 10
                rowSpacing: 10
                readonly property real tileWidth: (width - (columns - 1) * columnSpacing) / columns

                ProtTile {
                    objectName: "protTileOv"
                    width: parent.tileWidth
                    title: qsTr("过压保护")
                    known: protGrid.known
                    value: (protGrid.prot.ov / 1000).toFixed(2) + " V/cell"
                    foot: qsTr("恢复 ") + (protGrid.prot.ovRec / 1000).toFixed(2) + " V/cell"
                }
                ProtTile {
                    objectName: "protTileOc"
                    width: parent.tileWidth
                    title: qsTr("过流保护")
                    known: protGrid.known
                    value: qsTr("放电 ") + protGrid.prot.ocd + " A"
                    foot: qsTr("充电 ") + protGrid.prot.occ + " A"
                }
                ProtTile {
                    objectName: "protTileOt"
                    width: parent.tileWidth
                    title: qsTr("过温保护")
                    known: protGrid.known
                    value: qsTr("充电 ") + protGrid.prot.otc + qsTr(" °C 断开")
                    foot: qsTr("放电 ") + protGrid.prot.otd + qsTr(" °C 断开")
                }
                // The module reports no short-circuit threshold: said as such once the others are known.
                ProtTile {
                    objectName: "protTileSc"
                    width: parent.tileWidth
                    title: qsTr("短路保护")
                    known: protGrid.known
                    value: "—"
                    foot: qsTr("模块未上报此阈值")
                }
            }
        }
    }

    // A new event is always inserted first: bring it into view.
    Connections {
        target: Bms.log
        function onEventsChanged() { listFlick.contentY = 0 }
    }

    function joined(events, alarms) {
        var out = []
        for (var i = 0; i < events.length; ++i) out.push(events[i])
        for (var k = 0; k < alarms.length; ++k) out.push(alarms[k])
        return out
    }
}
