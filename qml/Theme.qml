// SPDX-License-Identifier: MIT
pragma Singleton
import QtQuick

// The one place for the dark navy theme: pages and components read colours and sizes from here.
QtObject {
    readonly property color pageBg: "#0e2244"
    readonly property color cardFill: Qt.rgba(48 / 255, 86 / 255, 142 / 255, 0.45)
    readonly property color cardBorder: Qt.rgba(140 / 255, 190 / 255, 1, 0.30)
    readonly property color tileFill: Qt.rgba(48 / 255, 86 / 255, 142 / 255, 0.55)
    readonly property color text: "#e8f2ff"
    readonly property color textSecondary: "#c3d5ec"
    readonly property color textWeak: "#9db3d2"
    readonly property color titleText: "#f2f7ff"
    readonly property color navBar: "#0f2648"
    readonly property color grid: Qt.rgba(160 / 255, 200 / 255, 1, 0.12)
    readonly property color chipSelectedText: "#04101f"
    readonly property color chartInfo: "#7f97b8"
    readonly property color off: "#5f7189"

    readonly property color blue: "#35c2ff"
    readonly property color blue2: "#2e7bff"
    readonly property color violet: "#a99bff"
    readonly property color green: "#34e08a"
    readonly property color amber: "#ffb547"
    readonly property color red: "#ff5a6a"

    // Opaque forms of the translucent fills where what lies beneath is known. Translucent rounded
    // boxes show a one-pixel seam between fill and border at fractional scales; opaque ones show none.
    // A card lies mostly over its own shadow (rgba(0, 0, 0, 0.18) over the page).
    readonly property color cardSolid: over(cardFill, over(Qt.rgba(0, 0, 0, 0.18), pageBg))
    readonly property color cardBorderSolid: over(cardBorder, cardSolid)
    readonly property color tileSolid: over(tileFill, pageBg)
    readonly property color tileBorderSolid: over(cardBorder, pageBg)
    // Fields and buttons inside a card.
    readonly property color fieldFill: over(Qt.rgba(110 / 255, 150 / 255, 205 / 255, 0.55), cardSolid)
    readonly property color fieldBorder: over(Qt.rgba(64 / 255, 140 / 255, 1, 0.35), cardSolid)
    readonly property color fieldPressed: over(Qt.rgba(53 / 255, 194 / 255, 1, 0.28), cardSolid)
    readonly property color chipFill: over(Qt.rgba(110 / 255, 150 / 255, 205 / 255, 0.30), cardSolid)
    readonly property color popupFill: "#2a4c7e"
    // Every dialog: the same scrim over the whole window, the same box.
    readonly property color scrim: Qt.rgba(4 / 255, 12 / 255, 28 / 255, 0.72)
    readonly property color dialogFill: "#1b3a63"
    // The focus ring of every control: the accent, outside the control's own border.
    readonly property color focusRing: blue

    readonly property int pagePad: 14
    readonly property int cardSpacing: 12
    readonly property int wideWidth: 980

    function metricColor(key) {
        if (key === "a") return violet
        if (key === "t") return green
        if (key === "p") return amber
        return blue
    }

    function metricUnit(key) {
        if (key === "a") return "A"
        if (key === "t") return "°C"
        if (key === "p") return "W"
        return "V"
    }
    // The least span of a trend's value axis: noise on a steady value must not fill the chart.
    function metricMinSpan(key) {
        if (key === "a") return 1
        if (key === "t") return 1
        if (key === "p") return 20
        return 0.16
    }

    // Colour of an alarm or event level: "ok" green, "warn" amber, anything else blue.
    function levelColor(level) {
        if (level === "ok") return green
        if (level === "warn") return amber
        return blue
    }

    function alpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    // `c` drawn over the opaque `base`: the opaque colour that shows.
    function over(c, base) {
        return Qt.rgba(c.r * c.a + base.r * (1 - c.a), c.g * c.a + base.g * (1 - c.a), c.b * c.a + base.b * (1 - c.a), 1)
    }
}
