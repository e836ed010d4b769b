// SPDX-License-Identifier: MIT
import QtQuick

// Monochrome navigation icon drawn from path data in a 24 × 24 box, so that every icon takes the item's
// colour (font glyphs such as 🔋 and 📈 come out as colour emoji that ignore it).
Canvas {
    id: root
    // One of "home", "battery", "chart", "warning", "gear".
    property string name
    property color color: "#9db3d2"

    width: 28
    height: 28
    antialiasing: true

    onNameChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        var parts = shapes[name]
        if (!parts || width <= 0 || height <= 0) return
        ctx.scale(width / 24, height / 24)
        ctx.lineWidth = 2
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        ctx.strokeStyle = color
        ctx.fillStyle = color
        for (var i = 0; i < parts.length; ++i) {
            ctx.beginPath()
            ctx.path = parts[i].d
            if (parts[i].fill) ctx.fill()
            else ctx.stroke()
        }
    }

    // Outlines are stroked 2 units wide with round ends; `fill` marks solid parts.
    readonly property var shapes: ({
        "home": [
            { d: "M3 11.5 L12 3.5 L21 11.5" },
            { d: "M5.5 9.5 V20.5 H10 V14.5 H14 V20.5 H18.5 V9.5" }
        ],
        "battery": [
            { d: "M9.5 1.8 H14.5 V4 H9.5 Z", fill: true },
            { d: "M8.5 4 H15.5 A2 2 0 0 1 17.5 6 V20 A2 2 0 0 1 15.5 22 H8.5 A2 2 0 0 1 6.5 20 V6 A2 2 0 0 1 8.5 4 Z" },
            { d: "M9.5 12.5 H14.5 V19 H9.5 Z", fill: true }
        ],
        "chart": [
            { d: "M3.5 3.5 V20.5 H20.5" },
            { d: "M7 15.5 L11 10.5 L14 13.5 L19.5 6.5" },
            { d: "M15.5 6.5 H19.5 V10.5" }
        ],
        "warning": [
            { d: "M12 3.5 L21.5 20 H2.5 Z" },
            { d: "M12 9.5 V14" },
            { d: "M13.3 17 A1.3 1.3 0 1 1 10.7 17 A1.3 1.3 0 1 1 13.3 17 Z", fill: true }
        ],
        "gear": [
            { d: "M19.07 9.81 L21.86 10.31 L21.86 13.69 L19.07 14.19 L18.55 15.45 L20.17 17.77 L17.77 20.17 "
                 + "L15.45 18.55 L14.19 19.07 L13.69 21.86 L10.31 21.86 L9.81 19.07 L8.55 18.55 L6.23 20.17 "
                 + "L3.83 17.77 L5.45 15.45 L4.93 14.19 L2.14 13.69 L2.14 10.31 L4.93 9.81 L5.45 8.55 L3.83 6.23 "
                 + "L6.23 3.83 L8.55 5.45 L9.81 4.93 L10.31 2.14 L13.69 2.14 L14.19 4.93 L15.45 5.45 L17.77 3.83 "
                 + "L20.17 6.23 L18.55 8.55 Z" },
            { d: "M15 12 A3 3 0 1 1 9 12 A3 3 0 1 1 15 12 Z" }
        ]
    })
}
