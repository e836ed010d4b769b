// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import "."
import "CellAdvice.js" as CellAdvice

// Cells: every cell voltage with its statistics, the all-cells chart, notes on the pack and the CSV
// export of the cell records.
Item {
    id: root
    readonly property bool wide: width > Theme.wideWidth
    // The page switcher shows only the current page, so being visible means being looked at.
    readonly property bool shown: visible
    // The all-cells chart on the fixed 0–5 V axis instead of the cells' own range.
    property bool fixedRange: false
    readonly property var adviceRows: CellAdvice.rows({
        cellCount: Bms.pack.cellCount, dV: Bms.pack.dV, balancing: Bms.pack.balancing, balanceCount: Bms.pack.balanceCount,
        iMax: Bms.pack.iMax, iMin: Bms.pack.iMin, cMax: Bms.pack.cMax, cMin: Bms.pack.cMin, avgV: Bms.pack.avgV,
        current: Bms.pack.current, temp: Bms.pack.temp, tempMax: Bms.pack.tempMax, soc: Bms.pack.soc, soh: Bms.pack.soh,
        protReported: Bms.protection.protReported
    }, Bms.protection.protReported ? Bms.protection.protValues() : null)

    // The model builds the chart series only while someone looks at them.
    onShownChanged: Bms.records.setCellChartActive(shown)
    Component.onCompleted: Bms.records.setCellChartActive(shown)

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

            // 1. The cell rows with their sum, as on the overview.
            CAppCard {
                width: parent.width
                height: listColumn.implicitHeight + 32

                Column {
                    id: listColumn
                    width: parent.width
                    spacing: 12
                    CardHd {
                        // A plain, slightly shorter bar than the other pages' cards.
                        accent: Theme.blue
                        barHeight: 14
                        objectName: "cellListHeader"
                        width: parent.width
                        title: qsTr("电芯详情 · ") + Bms.pack.cellCount + qsTr(" 串")
                        tag: "CELL MONITOR"
                    }
                    CellList {
                        width: parent.width
                        countSuffix: qsTr(" 串累加")
                        columns: root.wide ? 2 : 1
                    }
                }
            }

            // 2. Cell statistics.
            Grid {
                width: parent.width
                columns: root.wide ? 4 : 2
                columnSpacing: 10
                rowSpacing: 10
                readonly property real tileWidth: (width - (columns - 1) * columnSpacing) / columns

                Tile {
                    objectName: "maxCellTile"
                    width: parent.tileWidth
                    title: qsTr("最高单体")
                    icon: "↑"
                    ic: "#35c2ff"
                    value: Bms.pack.cMax.toFixed(3)
                    unit: "V"
                    foot: "#" + Bms.pack.iMax + qsTr(" 号电芯")
                }
                Tile {
                    objectName: "minCellTile"
                    width: parent.tileWidth
                    title: qsTr("最低单体")
                    icon: "↓"
                    ic: "#a99bff"
                    value: Bms.pack.cMin.toFixed(3)
                    unit: "V"
                    foot: "#" + Bms.pack.iMin + qsTr(" 号电芯")
                }
                Tile {
                    objectName: "avgCellTile"
                    width: parent.tileWidth
                    title: qsTr("平均电压")
                    icon: "Ø"
                    ic: "#ffb547"
                    value: Bms.pack.avgV.toFixed(3)
                    unit: "V"
                    foot: Bms.pack.cellCount + qsTr(" 串串联")
                }
                Tile {
                    objectName: "spreadTile"
                    width: parent.tileWidth
                    title: qsTr("压差 ΔV")
                    icon: "Δ"
                    ic: "#34e08a"
                    value: Bms.pack.dV.toFixed(3)
                    unit: "V"
                    foot: qsTr("均衡门槛 0.020 V")
                }
            }

            // 3. Every cell over the last records.
            CAppCard {
                width: parent.width
                height: chartColumn.implicitHeight + 32

                Column {
                    id: chartColumn
                    width: parent.width
                    spacing: 10
                    CardHd {
                        // A plain, slightly shorter bar than the other pages' cards.
                        accent: Theme.blue
                        barHeight: 14
                        objectName: "cellChartHeader"
                        width: parent.width
                        title: qsTr("电芯曲线 · ") + Bms.pack.cellCount + qsTr(" 串")
                        tag: "CELL TREND"
                    }
                    Row {
                        spacing: 8
                        ChipBtn {
                            objectName: "cellRangeAuto"
                            text: qsTr("随电芯范围")
                            selected: !root.fixedRange
                            onClicked: root.fixedRange = false
                        }
                        ChipBtn {
                            objectName: "cellRangeFixed"
                            text: qsTr("固定 0~5 V")
                            selected: root.fixedRange
                            onClicked: root.fixedRange = true
                        }
                    }
                    CellChart {
                        objectName: "cellChart"
                        width: parent.width
                        // Taller on a tall window: the page shows more, not the same larger.
                        height: Math.max(190, Math.min(Math.max(300, root.height * 0.45), width * 0.52))
                        series: Bms.records.cellSeries
                        fixedRange: root.fixedRange
                    }
                    Text {
                        objectName: "cellChartHint"
                        textFormat: Text.PlainText
                        width: parent.width
                        text: (root.fixedRange ? qsTr("Y 轴固定 0~5 V；") : qsTr("Y 轴随电芯电压范围缩放（上下留余量）；"))
                              + qsTr("每 2 秒一点，显示最近 150 点（约 5 分钟）。")
                              + qsTr("线条越聚拢说明一致性越好；均衡启动时偏高串的曲线会先向下靠拢。")
                        color: Theme.textWeak
                        font.pixelSize: 12
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    }
                }
            }

            // 4. Notes on the pack.
            CAppCard {
                width: parent.width
                height: adviceColumn.implicitHeight + 32

                Column {
                    id: adviceColumn
                    objectName: "adviceColumn"
                    width: parent.width
                    spacing: 10
                    CardHd {
                        // A plain, slightly shorter bar than the other pages' cards.
                        accent: Theme.blue
                        barHeight: 14
                        width: parent.width
                        title: qsTr("电芯组参考意见")
                        tag: "ADVICE"
                    }
                    Repeater {
                        model: root.adviceRows
                        delegate: AdviceBlock {
                            required property var modelData
                            width: adviceColumn.width
                            title: modelData.t
                            c: modelData.c
                            description: modelData.d
                        }
                    }
                }
            }

            // 5. CSV export of the cell records.
            CAppCard {
                width: parent.width
                height: exportColumn.implicitHeight + 32

                Column {
                    id: exportColumn
                    width: parent.width
                    spacing: 8
                    CardHd {
                        // A plain, slightly shorter bar than the other pages' cards.
                        accent: Theme.blue
                        barHeight: 14
                        width: parent.width
                        title: qsTr("数据导出")
                        tag: "CSV"
                    }
                    KvRow {
                        objectName: "recordRow"
                        width: parent.width
                        label: qsTr("已记录")
                        value: Bms.records.recordCount + " / " + Bms.records.recordCap() + qsTr(" 条")
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: qsTr("每 2 秒记录一条，含各串电压、电流、温度、SOC、SOH、内阻；")
                              + qsTr("固定占用 10 MB，写满后自动覆盖最旧记录。")
                              + qsTr("升级安装会保留这些数据，卸载重装则随之清除。")
                              + qsTr("暂未上报的指标（如内阻）按 0 写入。")
                        color: Theme.textWeak
                        font.pixelSize: 12
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    }
                    Item {
                        width: parent.width
                        height: Math.max(exportButton.height, exportStatus.implicitHeight)
                        Text {
                            id: exportStatus
                            objectName: "exportStatus"
                            textFormat: Text.PlainText
                            anchors.left: parent.left
                            anchors.right: exportButton.left
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            text: Bms.records.exportInfo
                            color: Theme.green
                            font.pixelSize: 12
                            // The result names a file path: let it break anywhere rather than overflow.
                            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        }
                        CpButton {
                            id: exportButton
                            objectName: "exportButton"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            width: 110
                            height: 34
                            text: qsTr("导出 CSV")
                            onClicked: Bms.records.exportCsv()
                        }
                    }
                }
            }
        }
    }
}
