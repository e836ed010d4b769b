// SPDX-License-Identifier: MIT
import QtQuick
import "."

// Curves: one metric from the live trend or the local archive, and the four running peaks. The page
// does not scroll: the chart takes whatever height the peak tiles leave.
Item {
    id: root
    readonly property bool wide: width > Theme.wideWidth
    property string metric: "v"
    property string source: "live"
    // Reading historyVersion first refreshes the point count after every record and every clearing.
    readonly property string rangeText: source === "archive"
                                        ? (Bms.pack.historyVersion, qsTr("本地归档（") + Bms.records.sampleCount() + qsTr(" 点）"))
                                        : qsTr("实时（最近 80 点）")

    Column {
        x: Theme.pagePad
        y: Theme.pagePad
        width: root.width - 2 * Theme.pagePad
        height: root.height - 2 * Theme.pagePad
        spacing: Theme.cardSpacing

        CAppCard {
            id: curveCard
            objectName: "curveCard"
            width: parent.width
            height: Math.max(0, parent.height - parent.spacing - peaks.height)

            Column {
                id: curveColumn
                anchors.fill: parent
                spacing: 10

                // The metric choices go under the title when both do not fit on one line.
                Item {
                    id: curveHeader
                    readonly property bool stacked: curveTitle.implicitWidth + curveMetrics.implicitWidth + 16 > width
                    width: parent.width
                    height: stacked ? 68 : 30
                    Row {
                        id: curveTitle
                        spacing: 8
                        y: (30 - height) / 2
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 3
                            height: 16
                            radius: 2
                            color: Theme.blue
                        }
                        TitleText { text: qsTr("历史曲线") }
                    }
                    Row {
                        id: curveMetrics
                        anchors.right: parent.right
                        y: curveHeader.stacked ? 38 : 0
                        spacing: 8
                        Repeater {
                            model: [{ t: qsTr("电压"), m: "v" }, { t: qsTr("电流"), m: "a" }, { t: qsTr("温度"), m: "t" },
                                    { t: qsTr("功率"), m: "p" }]
                            delegate: ChipBtn {
                                required property var modelData
                                objectName: "curveMetric_" + modelData.m
                                text: modelData.t
                                selected: root.metric === modelData.m
                                onClicked: root.metric = modelData.m
                            }
                        }
                    }
                }

                Item {
                    width: parent.width
                    height: 30
                    Row {
                        spacing: 8
                        ChipBtn {
                            objectName: "sourceLive"
                            text: qsTr("实时")
                            selected: root.source === "live"
                            onClicked: root.source = "live"
                        }
                        ChipBtn {
                            objectName: "sourceArchive"
                            text: qsTr("本地归档")
                            selected: root.source === "archive"
                            // A curve needs two points; with fewer the click changes nothing.
                            onClicked: if (Bms.records.sampleCount() >= 2) root.source = "archive"
                        }
                    }
                    Text {
                        objectName: "rangeText"
                        textFormat: Text.PlainText
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.rangeText
                        color: Theme.textWeak
                        font.pixelSize: 12
                    }
                }

                TrendChart {
                    objectName: "curveChart"
                    width: parent.width
                    height: Math.max(0, parent.height - 2 * 30 - 2 * parent.spacing)
                    // Reading historyVersion first re-evaluates the binding after every record and clearing.
                    values: Bms.pack.historyVersion, (root.source === "archive" ? Bms.records.archivedSeries(root.metric)
                                                 : root.metric === "a" ? Bms.pack.histA
                                                 : root.metric === "t" ? Bms.pack.histT
                                                 : root.metric === "p" ? Bms.pack.histP : Bms.pack.histV)
                    // The archive keeps no times: its axis counts samples.
                    times: root.source === "archive" ? [] : Bms.pack.histTime
                    unit: Theme.metricUnit(root.metric)
                    minSpan: Theme.metricMinSpan(root.metric)
                    lineColor: Theme.metricColor(root.metric)
                }
            }
        }

        Grid {
            id: peaks
            objectName: "peakTiles"
            width: parent.width
            columns: root.wide ? 4 : 2
            columnSpacing: 10
            rowSpacing: 10
            readonly property real tileWidth: (width - (columns - 1) * columnSpacing) / columns

            StatTile {
                objectName: "peakVmaxTile"
                width: parent.tileWidth
                title: qsTr("峰值电压")
                c: "#35c2ff"
                value: Bms.pack.peakVmax > 0 ? Bms.pack.peakVmax.toFixed(2) + " V" : "—"
                foot: Bms.pack.peakVmax > 0 ? qsTr("今日 ") + Bms.pack.peakVmaxT : qsTr("待数据")
            }
            StatTile {
                objectName: "peakVminTile"
                width: parent.tileWidth
                title: qsTr("谷值电压")
                c: "#a99bff"
                value: Bms.pack.peakVmin > 0 ? Bms.pack.peakVmin.toFixed(2) + " V" : "—"
                foot: Bms.pack.peakVmin > 0 ? qsTr("今日 ") + Bms.pack.peakVminT : qsTr("待数据")
            }
            StatTile {
                objectName: "peakPmaxTile"
                width: parent.tileWidth
                title: qsTr("峰值功率")
                c: "#ffb547"
                value: Bms.pack.peakPmax > 0 ? Bms.pack.peakPmax.toFixed(0) + " W" : "—"
                foot: Bms.pack.peakPmax > 0 ? qsTr("今日 ") + Bms.pack.peakPmaxT : qsTr("待数据")
            }
            StatTile {
                objectName: "peakTmaxTile"
                width: parent.tileWidth
                title: qsTr("最高温度")
                c: "#34e08a"
                value: Bms.pack.peakTmax > 0 ? Bms.pack.peakTmax.toFixed(1) + " °C" : "—"
                foot: Bms.pack.peakTmax > 0 ? qsTr("今日 ") + Bms.pack.peakTmaxT : qsTr("待数据")
            }
        }
    }
}
