// SPDX-License-Identifier: MIT
import QtQuick
import Kestrelon.Charts
import "."

// One series over time: axis at round values with units, clock times (or sample numbers) along the
// bottom, a fading area, the line with its glow, and the time and value under the pointer. Drawn by the
// scene graph; a chart on a hidden page does no work until it is shown.
Item {
    id: root
    property alias values: plot.values
    property alias times: plot.times
    property alias lineColor: plot.lineColor
    property alias unit: plot.unit
    property alias minSpan: plot.minSpan
    property alias padL: plot.padL
    // Left edge of the plot: padL, or further right when the axis labels need more room.
    readonly property real plotLeft: plot.plotLeft
    readonly property Item plotItem: plot

    TrendPlot {
        id: plot
        objectName: "trendPlot"
        anchors.fill: parent
        labelFont: fontProbe.font
    }
    Text {
        textFormat: Text.PlainText
        id: fontProbe
        visible: false
        font.pixelSize: 12
    }

    Text {
        objectName: "trendWaiting"
        textFormat: Text.PlainText
        visible: plot.count < 2
        x: root.padL
        y: root.height / 2 - height / 2
        text: qsTr("数据采集中…")
        color: Theme.textWeak
        font.pixelSize: 13
    }
    Repeater {
        model: plot.yTicks
        delegate: Text {
            required property var modelData
            textFormat: Text.PlainText
            x: plot.plotLeft - 8 - implicitWidth
            y: modelData.pos - height / 2
            text: modelData.text
            color: Theme.textWeak
            font.pixelSize: 12
        }
    }
    Repeater {
        model: plot.xTicks
        delegate: Text {
            required property var modelData
            textFormat: Text.PlainText
            x: Math.max(plot.plotLeft,
                        Math.min(root.width - implicitWidth, modelData.pos - implicitWidth / 2))
            y: plot.plotBottom + 4
            text: modelData.text
            color: Theme.textWeak
            font.pixelSize: 12
        }
    }

    // The readout: a hairline at the nearest point, its dot, and its time and value.
    MouseArea {
        id: pointer
        objectName: "trendPointer"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
        cursorShape: Qt.CrossCursor
        // Only after the pointer really moved over the chart: a window opening under a resting pointer
        // shows no readout.
        property bool moved: false
        onPositionChanged: moved = true
        onContainsMouseChanged: if (!containsMouse) moved = false
        readonly property var readout: moved && containsMouse && plot.count >= 2 ? plot.readoutAt(mouseX)
                                                                                 : ({ valid: false })
    }
    Rectangle {
        visible: pointer.readout.valid
        x: Math.round(pointer.readout.x || 0)
        y: plot.plotTop
        width: 1
        height: plot.plotBottom - plot.plotTop
        color: Theme.alpha(Theme.text, 0.35)
    }
    Rectangle {
        visible: pointer.readout.valid
        x: (pointer.readout.x || 0) - 5
        y: (pointer.readout.y || 0) - 5
        width: 10
        height: 10
        radius: 5
        color: root.lineColor
        border.color: Theme.text
        border.width: 2
    }
    Rectangle {
        objectName: "trendReadout"
        visible: pointer.readout.valid
        readonly property real want: (pointer.readout.x || 0) + 12
        x: want + width > root.width ? (pointer.readout.x || 0) - 12 - width : want
        y: plot.plotTop + 2
        width: readoutText.implicitWidth + 16
        height: readoutText.implicitHeight + 8
        radius: 6
        // Opaque: a translucent box shows seams at fractional scales.
        color: Theme.popupFill
        border.color: Theme.cardBorderSolid
        Text {
            id: readoutText
            objectName: "trendReadoutText"
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: (pointer.readout.time || "") + "  " + (pointer.readout.value || "")
            color: Theme.text
            font.pixelSize: 12
        }
    }
}
