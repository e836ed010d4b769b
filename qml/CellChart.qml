// SPDX-License-Identifier: MIT
import QtQuick
import Kestrelon.Charts
import "."

// Every cell's voltage over time, one colour per cell, drawn by the scene graph. The axis follows the
// cells' range with a margin; `fixedRange` shows the whole 0–5 V.
Item {
    id: root
    property alias series: plot.series
    property alias fixedRange: plot.fixedRange
    property alias padL: plot.padL
    readonly property Item plotItem: plot

    CellPlot {
        id: plot
        objectName: "cellPlot"
        anchors.fill: parent
        labelFont: fontProbe.font
    }
    Text {
        textFormat: Text.PlainText
        id: fontProbe
        visible: false
        font.pixelSize: 12
    }
    Repeater {
        model: plot.yTicks
        delegate: Text {
            required property var modelData
            textFormat: Text.PlainText
            x: plot.plotLeft - 6 - implicitWidth
            y: modelData.pos - height / 2
            text: modelData.text
            color: Theme.textWeak
            font.pixelSize: 12
        }
    }
    Text {
        objectName: "cellChartWaiting"
        textFormat: Text.PlainText
        visible: root.width >= 40 && root.height >= 40 && plot.pointCount < 2
        x: plot.plotLeft + 10
        y: plot.plotTop + 8
        text: plot.seriesCount === 0 ? qsTr("等待电芯数据…") : qsTr("数据采集中（需 2 点以上）…")
        color: Theme.textWeak
        font.pixelSize: 12
    }
    Text {
        objectName: "cellChartInfo"
        textFormat: Text.PlainText
        visible: plot.pointCount >= 2
        anchors.right: parent.right
        anchors.rightMargin: 10
        y: plot.plotTop + 2
        text: plot.seriesCount + qsTr(" 串 × ") + plot.pointCount + qsTr(" 点 · V")
        color: Theme.chartInfo
        font.pixelSize: 12
    }
}
