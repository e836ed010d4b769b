// SPDX-License-Identifier: MIT
import QtQuick
import "ChartMath.js" as ChartMath

// Ring gauge: a faint full track and a glowing arc for value (0..100) from the top, clockwise.
// The item is the layout box and sizes the ring; the canvas reaches past it on every side so the glow
// fades out instead of being cut off square at the box's edge.
Item {
    id: root
    property real value: 0
    property color trackColor: Qt.rgba(160 / 255, 200 / 255, 1, 0.12)
    property color ringColor: "#35c2ff"
    property string ringColor2: ""
    property real lineWidth: 14
    property real startAngle: -Math.PI / 2

    width: 300
    height: 300

    onValueChanged: canvas.requestPaint()
    onRingColor2Changed: canvas.requestPaint()

    Canvas {
        id: canvas
        // Room for a blur of 12 around a stroke that already reaches lineWidth / 2 beyond the ring.
        readonly property real glowMargin: 16

        x: -glowMargin
        y: -glowMargin
        width: root.width + 2 * glowMargin
        height: root.height + 2 * glowMargin
        antialiasing: true

        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()

        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            var m = glowMargin
            var c = root.width / 2
            var r = Math.min(root.width, root.height) / 2 - root.lineWidth
            if (r <= 0) return
            ctx.translate(m, m)
            ctx.lineCap = "round"
            ctx.lineWidth = root.lineWidth

            ctx.strokeStyle = root.trackColor
            ctx.beginPath()
            ctx.arc(c, c, r, 0, 2 * Math.PI, false)
            ctx.stroke()

            if (root.ringColor2 !== "") {
                var g = ctx.createLinearGradient(0, 0, root.width, root.height)
                g.addColorStop(0, root.ringColor)
                g.addColorStop(1, root.ringColor2)
                ctx.strokeStyle = g
            } else {
                ctx.strokeStyle = root.ringColor
            }
            ctx.shadowColor = root.ringColor
            ctx.shadowBlur = 12
            ctx.beginPath()
            ctx.arc(c, c, r, root.startAngle, root.startAngle + ChartMath.gaugeSweep(root.value), false)
            ctx.stroke()
        }
    }
}
