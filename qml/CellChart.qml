// SPDX-License-Identifier: MIT
import QtQuick
import "ChartMath.js" as ChartMath

// Every cell's voltage over time on a fixed 0..5 V axis, one colour per cell.
Canvas {
    id: root
    property var series: []
    property real yMin: 0
    property real yMax: 5
    property real padL: 34
    property real padR: 8
    property real padT: 10
    property real padB: 16

    antialiasing: true
    onSeriesChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        if (width < 40 || height < 40) return
        var x0 = padL, x1 = width - padR, y0 = padT, y1 = height - padB
        ctx.font = "12px sans-serif"
        for (var g = 0; g <= 5; ++g) {
            var y = y1 - (y1 - y0) * g / 5
            ctx.strokeStyle = g === 0 ? Qt.rgba(160 / 255, 200 / 255, 1, 0.30) : Qt.rgba(160 / 255, 200 / 255, 1, 0.12)
            ctx.lineWidth = 1
            ctx.beginPath()
            ctx.moveTo(x0, y)
            ctx.lineTo(x1, y)
            ctx.stroke()
            ctx.fillStyle = "#9db3d2"
            ctx.fillText((yMin + (yMax - yMin) * g / 5).toFixed(0), 6, y + 3)
        }
        ctx.strokeStyle = Qt.rgba(160 / 255, 200 / 255, 1, 0.22)
        ctx.beginPath()
        ctx.moveTo(x0, y0)
        ctx.lineTo(x0, y1)
        ctx.lineTo(x1, y1)
        ctx.stroke()

        var count = series ? series.length : 0
        ctx.fillStyle = "#9db3d2"
        if (count === 0) {
            ctx.fillText("等待电芯数据…", x0 + 10, y0 + 18)
            return
        }
        var nPt = ChartMath.longestSeries(series)
        if (nPt < 2) {
            ctx.fillText("数据采集中（需 2 点以上）…", x0 + 10, y0 + 18)
            return
        }
        ctx.lineWidth = 1.2
        ctx.lineJoin = "round"
        for (var s = 0; s < count; ++s) {
            var pts = series[s]
            if (!pts || pts.length < 2) continue
            ctx.strokeStyle = Qt.hsla(ChartMath.seriesHue(s), 0.70, 0.60, 1)
            ctx.beginPath()
            for (var i = 0; i < pts.length; ++i) {
                var px = x0 + (x1 - x0) * i / (nPt - 1)
                var py = ChartMath.cellY(pts[i], yMin, yMax, y0, y1)
                if (i === 0) ctx.moveTo(px, py)
                else ctx.lineTo(px, py)
            }
            ctx.stroke()
        }
        ctx.fillStyle = "#7f97b8"
        ctx.fillText(count + " 串 × " + nPt + " 点", x1 - 92, y0 + 10)
    }
}
