// SPDX-License-Identifier: MIT
import QtQuick
import "ChartMath.js" as ChartMath

// One series over time with a five-line grid, a fading area and a glowing line.
Canvas {
    id: root
    property var values: []
    property color lineColor: "#35c2ff"
    property real padL: 44
    // Left edge of the plot: padL, or further right when the axis labels need more room.
    readonly property real plotLeft: layout.plotLeft

    antialiasing: true
    onValuesChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        var left = padL, right = 10, top = 12, bottom = 10
        var n = values ? values.length : 0
        ctx.font = "13px sans-serif"
        if (n < 2) {
            layout.plotLeft = left
            ctx.fillStyle = "#9db3d2"
            ctx.fillText("数据采集中…", left, height / 2)
            return
        }
        var range = ChartMath.trendRange(values)
        var decimals = ChartMath.labelDecimals(range.rng / 4)
        var labels = []
        var widest = 0
        for (var l = 0; l <= 4; ++l) {
            labels.push((range.mx - range.rng * l / 4).toFixed(decimals))
            widest = Math.max(widest, ctx.measureText(labels[l]).width)
        }
        // Labels start at x 4; a pack voltage such as "107.135" is wider than padL allows.
        left = Math.max(padL, Math.ceil(4 + widest + 8))
        layout.plotLeft = left
        var plotW = width - left - right
        var plotH = height - top - bottom
        function xAt(i) { return left + plotW * i / (n - 1) }
        function yAt(v) { return top + plotH * (1 - (v - range.mn) / range.rng) }

        for (var g = 0; g <= 4; ++g) {
            var y = top + plotH * g / 4
            ctx.strokeStyle = Qt.rgba(160 / 255, 200 / 255, 1, 0.12)
            ctx.lineWidth = 1
            ctx.beginPath()
            ctx.moveTo(left, y)
            ctx.lineTo(width - right, y)
            ctx.stroke()
            ctx.fillStyle = "#9db3d2"
            ctx.fillText(labels[g], 4, y + 4)
        }

        var fill = ctx.createLinearGradient(0, top, 0, height - bottom)
        fill.addColorStop(0, Qt.rgba(lineColor.r, lineColor.g, lineColor.b, 0.33))
        fill.addColorStop(1, Qt.rgba(lineColor.r, lineColor.g, lineColor.b, 0))
        ctx.beginPath()
        ctx.moveTo(xAt(0), height - bottom)
        for (var i = 0; i < n; ++i) ctx.lineTo(xAt(i), yAt(values[i]))
        ctx.lineTo(xAt(n - 1), height - bottom)
        ctx.closePath()
        ctx.fillStyle = fill
        ctx.fill()

        ctx.beginPath()
        for (var k = 0; k < n; ++k) {
            if (k === 0) ctx.moveTo(xAt(k), yAt(values[k]))
            else ctx.lineTo(xAt(k), yAt(values[k]))
        }
        ctx.strokeStyle = lineColor
        ctx.lineWidth = 2
        ctx.lineJoin = "round"
        ctx.shadowColor = lineColor
        ctx.shadowBlur = 8
        ctx.stroke()
        ctx.shadowBlur = 0

        ctx.fillStyle = lineColor
        ctx.beginPath()
        ctx.arc(xAt(n - 1), yAt(values[n - 1]), 4, 0, 2 * Math.PI, false)
        ctx.fill()
    }

    QtObject {
        id: layout
        property real plotLeft: root.padL
    }
}
