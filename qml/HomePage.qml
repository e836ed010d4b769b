// SPDX-License-Identifier: MIT
import QtQuick
import "."
import "ChartMath.js" as ChartMath

// Overview: the pack at a glance. Only displays model properties; computes no statistics.
Item {
    id: root
    readonly property bool wide: width > Theme.wideWidth
    property string metric: "v"
    // Set by the window once its first frame is on screen; what lies below the fold is made only then.
    property bool started: false
    // Values that stopped updating, or whose link failed or dropped, stay readable but look old.
    readonly property real valueOpacity: Bms.link.stale || Bms.link.linkDown ? 0.45 : 1

    Flickable {
        id: flick
        anchors.fill: parent
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: content.height + 2 * Theme.pagePad
        clip: true

        Column {
            id: content
            x: Theme.pagePad
            y: Theme.pagePad
            width: root.width - 2 * Theme.pagePad
            spacing: Theme.cardSpacing

            StaleBanner {
                objectName: "staleBanner"
                width: parent.width
            }

            // What is shown is no module's present state: said quietly, above everything else.
            Text {
                textFormat: Text.PlainText
                objectName: "demoMarker"
                visible: Bms.link.demonstrating
                width: parent.width
                text: Bms.link.linkState === "sim" ? qsTr("演示数据 · 内置模拟，非真实电池组，不计入历史记录")
                                              : qsTr("回放数据 · 记录文件回放，不计入历史记录")
                color: Bms.link.linkState === "sim" ? Theme.blue : Theme.violet
                font.pixelSize: 12
                elide: Text.ElideRight
            }

            // 1. Charge: gauge, mode badge, battery drawing and the capacity rows. A wide page puts the
            // health card (4) beside it, so neither card is mostly empty space.
            Row {
                id: topRow
                opacity: root.valueOpacity
                width: parent.width
                spacing: Theme.cardSpacing

                CAppCard {
                    id: chargeCard
                    objectName: "chargeCard"
                    width: root.wide ? (parent.width - parent.spacing) / 2 : parent.width
                    height: 236

                    Row {
                        anchors.fill: parent
                        spacing: 4

                        Item {
                            width: 196
                            height: 196
                            anchors.verticalCenter: parent.verticalCenter

                            GaugeRing {
                                objectName: "socGauge"
                                anchors.fill: parent
                                value: Bms.pack.soc
                                lineWidth: 10
                                ringColor: "#35c2ff"
                                ringColor2: "#2e7bff"
                            }
                            Column {
                                anchors.centerIn: parent
                                spacing: 8
                                Row {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    Text {
                                        objectName: "socText"
                                        textFormat: Text.PlainText
                                        width: 146
                                        height: 64
                                        horizontalAlignment: Text.AlignRight
                                        verticalAlignment: Text.AlignBottom
                                        text: Bms.pack.soc.toFixed(1)
                                        color: Theme.text
                                        font.pixelSize: 53
                                        font.weight: Font.DemiBold
                                        fontSizeMode: Text.HorizontalFit
                                        minimumPixelSize: 38
                                    }
                                    Text {
                                        anchors.baseline: parent.children[0].baseline
                                        text: "%"
                                        color: Theme.textSecondary
                                        font.pixelSize: 22
                                    }
                                }
                                Rectangle {
                                    id: modeBadge
                                    objectName: "modeBadge"
                                    readonly property var look: Bms.pack.mode === "chg"
                                        ? { label: qsTr("充电中"), c: "#34e08a", rgb: [52, 224, 138], b: 0.4, f: 0.1 }
                                        : Bms.pack.mode === "dis"
                                          ? { label: qsTr("放电中"), c: "#35c2ff", rgb: [53, 194, 255], b: 0.4, f: 0.1 }
                                          : { label: qsTr("待机"), c: "#c3d5ec", rgb: [143, 168, 200], b: 0.25, f: 0.08 }
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    height: 30
                                    radius: 20
                                    width: modeRow.implicitWidth + 40
                                    color: Theme.over(Qt.rgba(look.rgb[0] / 255, look.rgb[1] / 255, look.rgb[2] / 255, look.f), Theme.cardSolid)
                                    border.color: Theme.over(Qt.rgba(look.rgb[0] / 255, look.rgb[1] / 255, look.rgb[2] / 255, look.b), Theme.cardSolid)
                                    border.width: 1
                                    Row {
                                        id: modeRow
                                        anchors.centerIn: parent
                                        spacing: 7
                                        Rectangle {
                                            width: 7
                                            height: 7
                                            radius: 4
                                            anchors.verticalCenter: parent.verticalCenter
                                            color: modeBadge.look.c
                                        }
                                        Text {
                                            objectName: "modeText"
                                            textFormat: Text.PlainText
                                            text: modeBadge.look.label
                                            color: modeBadge.look.c
                                            font.pixelSize: 14
                                            font.bold: true
                                            font.letterSpacing: 1
                                        }
                                    }
                                }
                            }
                        }

                        Item {
                            id: chargeSide
                            width: parent.width - 196 - parent.spacing
                            height: parent.height

                            // Narrow: the battery above the rows. Wide: the battery beside rows of a
                            // bounded width, so that each value stays close to its label.
                            Grid {
                                anchors.centerIn: parent
                                columns: root.wide ? 2 : 1
                                columnSpacing: 24
                                rowSpacing: 10
                                horizontalItemAlignment: Grid.AlignHCenter
                                verticalItemAlignment: Grid.AlignVCenter

                                Item {
                                    width: 46
                                    height: 96
                                    Rectangle {
                                        width: 20
                                        height: 7
                                        radius: 3
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        color: Qt.rgba(143 / 255, 168 / 255, 200 / 255, 0.65)
                                    }
                                    Rectangle {
                                        id: body
                                        y: 8
                                        width: parent.width
                                        height: parent.height - 8
                                        radius: 8
                                        color: Theme.over(Qt.rgba(10 / 255, 22 / 255, 44 / 255, 0.6), Theme.cardSolid)
                                        border.color: Theme.over(Qt.rgba(143 / 255, 168 / 255, 200 / 255, 0.65), Theme.cardSolid)
                                        border.width: 2
                                        Rectangle {
                                            objectName: "batteryLevel"
                                            anchors.left: parent.left
                                            anchors.right: parent.right
                                            anchors.bottom: parent.bottom
                                            anchors.margins: 4
                                            height: Math.max(4, (body.height - 8) * Math.max(0, Math.min(100, Bms.pack.soc)) / 100)
                                            radius: 4
                                            gradient: Gradient {
                                                GradientStop { position: 0.0; color: "#7dffb9" }
                                                GradientStop { position: 1.0; color: "#34e08a" }
                                            }
                                        }
                                        Text {
                                            anchors.centerIn: parent
                                            visible: Bms.pack.mode === "chg"
                                            text: "⚡"
                                            font.pixelSize: 29
                                            color: Theme.text
                                        }
                                    }
                                }
                                Column {
                                    width: root.wide ? Math.max(0, Math.min(chargeSide.width - 46 - 24, 260))
                                                     : Math.min(chargeSide.width, 420)
                                    spacing: 10
                                    KvRow {
                                        objectName: "remRow"
                                        width: parent.width
                                        label: qsTr("剩余容量")
                                        value: Bms.pack.remAh.toFixed(1) + " Ah"
                                    }
                                    KvRow {
                                        objectName: "etaRow"
                                        width: parent.width
                                        label: qsTr("预估续航")
                                        value: Bms.pack.eta > 0 ? Bms.pack.eta.toFixed(1) + " h" : "—"
                                    }
                                    KvRow {
                                        objectName: "voltRow"
                                        width: parent.width
                                        label: qsTr("总电压")
                                        value: Bms.pack.voltage.toFixed(2) + " V"
                                    }
                                }
                            }
                        }
                    }
                }

                Item {
                    id: wideHealthSlot
                    visible: root.wide
                    width: chargeCard.width
                    height: chargeCard.height
                }
            }

            // 2. Four value tiles.
            Grid {
                opacity: root.valueOpacity
                width: parent.width
                columns: root.wide ? 4 : 2
                columnSpacing: 10
                rowSpacing: 10
                readonly property real tileWidth: (width - (columns - 1) * columnSpacing) / columns

                Tile {
                    objectName: "voltageTile"
                    width: parent.tileWidth
                    title: qsTr("电压 VOLTAGE")
                    icon: "V"
                    ic: "#35c2ff"
                    value: Bms.pack.voltage.toFixed(2)
                    unit: "V"
                    foot: qsTr("平均 ") + Bms.pack.avgV.toFixed(3) + qsTr(" V · 压差 ") + Bms.pack.dV.toFixed(3) + " V"
                }
                Tile {
                    objectName: "currentTile"
                    width: parent.tileWidth
                    title: qsTr("电流 CURRENT")
                    icon: "A"
                    ic: "#a99bff"
                    value: ChartMath.signedCurrent(Bms.pack.current)
                    unit: "A"
                    foot: qsTr("功率 ") + Bms.pack.power.toFixed(0) + " W"
                }
                Tile {
                    objectName: "tempTile"
                    width: parent.tileWidth
                    title: qsTr("温度 TEMP")
                    icon: "°"
                    ic: "#34e08a"
                    value: Bms.pack.temp.toFixed(1)
                    unit: "°C"
                    foot: qsTr("最高 ") + Bms.pack.tempMax.toFixed(1) + " °C"
                }
                Tile {
                    objectName: "powerTile"
                    width: parent.tileWidth
                    title: qsTr("功率 POWER")
                    icon: "W"
                    ic: "#ffb547"
                    value: Bms.pack.power.toFixed(0)
                    unit: "W"
                    foot: qsTr("今日放电 ") + Bms.pack.kwh.toFixed(2) + " kWh"
                }
            }

            // 3. Work state as the module reports it.
            CAppCard {
                objectName: "workCard"
                opacity: root.valueOpacity
                width: parent.width
                height: Bms.pack.alarm > 0 ? 124 : 94

                Column {
                    anchors.fill: parent
                    spacing: 8

                    Item {
                        width: parent.width
                        height: 26
                        Row {
                            spacing: 8
                            anchors.verticalCenter: parent.verticalCenter
                            Bar3 { anchors.verticalCenter: parent.verticalCenter }
                            TitleText { text: qsTr("运行工况") }
                        }
                        TagBtn {
                            anchors.right: parent.right
                            text: "0x15"
                            c: "#34e08a"
                        }
                    }
                    Text {
                        objectName: "workWaiting"
                        visible: !Bms.pack.workReported
                        height: visible ? 34 : 0
                        verticalAlignment: Text.AlignVCenter
                        text: qsTr("待下位机上报（0x15 工况应答）")
                        color: "#ffb547"
                        font.pixelSize: 13
                    }
                    Row {
                        objectName: "workChips"
                        visible: Bms.pack.workReported
                        width: parent.width
                        spacing: 6
                        readonly property real chipWidth: (width - 3 * spacing) / 4
                        CondChip { width: parent.chipWidth; label: qsTr("充电MOS"); on: Bms.pack.chgMos }
                        CondChip { width: parent.chipWidth; label: qsTr("放电MOS"); on: Bms.pack.disMos }
                        CondChip { width: parent.chipWidth; label: "GCD"; on: Bms.pack.gcd }
                        CondChip {
                            width: parent.chipWidth
                            label: Bms.pack.balancing ? qsTr("均衡 ") + Bms.pack.balanceCount + qsTr("节") : qsTr("均衡")
                            on: Bms.pack.balancing
                            warn: true
                        }
                    }
                    Text {
                        objectName: "alarmLine"
                        textFormat: Text.PlainText
                        visible: Bms.pack.alarm > 0
                        width: parent.width
                        text: "⚠ " + Bms.pack.alarmText
                        color: "#ffb547"
                        font.pixelSize: 13
                        elide: Text.ElideRight
                    }
                }
            }

            // 4. Health: SOH ring, cycles and capacities; beside the charge card on a wide page.
            Item {
                id: narrowHealthSlot
                opacity: root.valueOpacity
                visible: !root.wide
                width: parent.width
                height: 192

                CAppCard {
                    objectName: "healthCard"
                    parent: root.wide ? wideHealthSlot : narrowHealthSlot
                    width: parent.width
                    height: parent.height

                    Column {
                        anchors.fill: parent
                        // Wide, the card is as high as the charge card: the ring row sits midway below the
                        // header, and the rows midway right of the ring, as the charge card's rows do.
                        spacing: root.wide ? Math.max(12, (height - healthHd.height - 120) / 2) : 12
                        CardHd {
                            id: healthHd
                            width: parent.width
                            title: qsTr("健康状态 SOH")
                            tag: "STATE OF HEALTH"
                        }
                        Row {
                            width: parent.width
                            spacing: root.wide ? Math.max(16, (width - 120 - healthRows.width) / 2) : 16
                            Item {
                                width: 120
                                height: 120
                                GaugeRing {
                                    anchors.fill: parent
                                    value: Bms.pack.soh
                                    lineWidth: 9
                                    ringColor: "#34e08a"
                                }
                                Column {
                                    anchors.centerIn: parent
                                    Text {
                                        objectName: "sohText"
                                        textFormat: Text.PlainText
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: Bms.pack.soh > 0 ? Bms.pack.soh.toFixed(1) : "—"
                                        color: "#34e08a"
                                        font.pixelSize: 31
                                        font.weight: Font.DemiBold
                                    }
                                    Text {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: "SOH %"
                                        color: "#9db3d2"
                                        font.pixelSize: 12
                                        font.letterSpacing: 2
                                    }
                                }
                            }
                            Column {
                                id: healthRows
                                width: root.wide ? Math.max(0, Math.min(parent.width - 120 - 32, 300))
                                                 : Math.min(parent.width - 120 - 16, 460)
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 9
                                KvRow {
                                    objectName: "cyclesRow"
                                    width: parent.width
                                    label: qsTr("循环次数")
                                    value: Bms.pack.cyclesReported ? Bms.pack.cycles + qsTr(" / 2000 次") : qsTr("待下位机上报")
                                }
                                KvRow {
                                    objectName: "capRow"
                                    width: parent.width
                                    label: qsTr("设计容量")
                                    value: Bms.device.capAh > 0 ? Bms.device.capAh.toFixed(1) + " Ah" : "—"
                                }
                                KvRow {
                                    objectName: "fccRow"
                                    width: parent.width
                                    label: qsTr("满充容量")
                                    value: Bms.pack.fcc.toFixed(1) + " Ah"
                                }
                                Item {
                                    width: parent.width
                                    height: 24
                                    Rectangle {
                                        objectName: "balanceBadge"
                                        visible: Bms.pack.balancing
                                        anchors.right: parent.right
                                        height: 24
                                        radius: 12
                                        width: badgeText.implicitWidth + 20
                                        color: Theme.over(Qt.rgba(52 / 255, 224 / 255, 138 / 255, 0.1), Theme.cardSolid)
                                        border.color: Theme.over(Qt.rgba(52 / 255, 224 / 255, 138 / 255, 0.4), Theme.cardSolid)
                                        border.width: 1
                                        Text {
                                            id: badgeText
                                            textFormat: Text.PlainText
                                            anchors.centerIn: parent
                                            text: Bms.pack.balanceCount > 0 ? qsTr("均衡中 ") + Bms.pack.balanceCount + qsTr(" 节") : qsTr("均衡中")
                                            color: "#34e08a"
                                            font.pixelSize: 13
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // 5. Live trend of the chosen metric: taller where the window has room for it below the
            // cards above, up to 420.
            CAppCard {
                id: trendCard
                objectName: "trendCard"
                opacity: root.valueOpacity
                width: parent.width
                height: Math.max(214, Math.min(420, flick.height - y - 2 * Theme.pagePad))

                Column {
                    anchors.fill: parent
                    spacing: 10
                    Item {
                        width: parent.width
                        height: 30
                        Row {
                            spacing: 8
                            anchors.verticalCenter: parent.verticalCenter
                            Bar3 { anchors.verticalCenter: parent.verticalCenter }
                            TitleText { text: qsTr("实时趋势") }
                        }
                        Row {
                            anchors.right: parent.right
                            spacing: 6
                            Repeater {
                                model: [{ t: qsTr("电压"), m: "v" }, { t: qsTr("电流"), m: "a" }, { t: qsTr("温度"), m: "t" }]
                                delegate: ChipBtn {
                                    required property var modelData
                                    objectName: "metricChip_" + modelData.m
                                    text: modelData.t
                                    selected: root.metric === modelData.m
                                    onClicked: root.metric = modelData.m
                                }
                            }
                        }
                    }
                    TrendChart {
                        objectName: "homeTrend"
                        width: parent.width
                        height: parent.height - 30 - parent.spacing
                        // Reading historyVersion first re-evaluates the binding on every history change.
                        values: Bms.pack.historyVersion, (root.metric === "a" ? Bms.pack.histA
                                                                         : root.metric === "t" ? Bms.pack.histT : Bms.pack.histV)
                        times: Bms.pack.histTime
                        unit: Theme.metricUnit(root.metric)
                        minSpan: Theme.metricMinSpan(root.metric)
                        lineColor: Theme.metricColor(root.metric)
                    }
                }
            }

            // 6. Cell voltages with their sum: below the fold at every window size, so made in the
            // background once the first frame is up (the list of 32 rows held that frame back by a few
            // milliseconds). Last in the column, so nothing above it moves when it arrives.
            Loader {
                objectName: "cellCardLoader"
                width: parent.width
                active: root.started
                asynchronous: true
                sourceComponent: Component {
                    CAppCard {
                        opacity: root.valueOpacity
                        width: parent.width
                        height: cellColumn.implicitHeight + 32

                        Column {
                            id: cellColumn
                            width: parent.width
                            spacing: 12

                            CardHd {
                                objectName: "cellHeader"
                                width: parent.width
                                title: qsTr("单体电压")
                                tag: "MAX " + Bms.pack.cMax.toFixed(3) + " · MIN " + Bms.pack.cMin.toFixed(3) + " V"
                            }
                            Rectangle {
                                objectName: "balanceBar"
                                width: parent.width
                                height: 30
                                radius: 15
                                color: Bms.pack.balancing ? Qt.rgba(52 / 255, 224 / 255, 138 / 255, 0.10)
                                                     : Qt.rgba(110 / 255, 150 / 255, 205 / 255, 0.10)
                                border.color: Bms.pack.balancing ? Qt.rgba(52 / 255, 224 / 255, 138 / 255, 0.40)
                                                            : Qt.rgba(140 / 255, 190 / 255, 1, 0.18)
                                border.width: 1
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.centerIn: parent
                                    text: Bms.pack.balancing ? qsTr("正在均衡") + (Bms.pack.balanceCount > 0 ? " · " + Bms.pack.balanceCount + qsTr(" 节") : "")
                                                        : qsTr("均衡静默")
                                    color: Bms.pack.balancing ? "#34e08a" : "#9db3d2"
                                    font.pixelSize: 14
                                    font.bold: Bms.pack.balancing
                                }
                            }
                            CellList {
                                width: parent.width
                                countSuffix: qsTr(" 串")
                                columns: root.wide ? 2 : 1
                            }
                        }
                    }
                }
            }
        }
    }

    PlainScrollBar {
        objectName: "overviewScrollBar"
        flickable: flick
    }
}
