// SPDX-License-Identifier: MIT
import QtQuick
import "ChartMath.js" as ChartMath

// Ring gauge: a faint full track and a glowing arc for value (0..100) from the top, clockwise.
Canvas {
    id: root
    property real value: 0
    property color trackColor: Qt.rgba(160 / 255, 200 / 255, 1, 0.12)
    property color ringColor: "#35c2ff"
    property string ringColor2: ""
    property real lineWidth: 14
    property real startAngle: -Math.PI / 2

    width: 300
    height: 300
    antialiasing: true

    onValueChanged: requestPaint()
    onRingColor2Changed: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        var c = width / 2
        var r = Math.min(width, height) / 2 - lineWidth
        if (r <= 0) return
        ctx.lineCap = "round"
        ctx.lineWidth = lineWidth

        ctx.strokeStyle = trackColor
        ctx.beginPath()
        ctx.arc(c, c, r, 0, 2 * Math.PI, false)
        ctx.stroke()

        if (ringColor2 !== "") {
            var g = ctx.createLinearGradient(0, 0, width, height)
            g.addColorStop(0, ringColor)
            g.addColorStop(1, ringColor2)
            ctx.strokeStyle = g
        } else {
            ctx.strokeStyle = ringColor
        }
        ctx.shadowColor = ringColor
        ctx.shadowBlur = 12
        ctx.beginPath()
        ctx.arc(c, c, r, startAngle, startAngle + ChartMath.gaugeSweep(value), false)
        ctx.stroke()
    }
}
