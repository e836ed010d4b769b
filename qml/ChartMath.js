// SPDX-License-Identifier: MIT
.pragma library

// Pure rules behind the charts and cell rows, kept apart from drawing so they can be tested.

// Vertical range of a trend: data span, widened to at least 0.16 around its middle.
function trendRange(values) {
    var mn = values[0], mx = values[0]
    for (var i = 1; i < values.length; ++i) {
        if (values[i] < mn) mn = values[i]
        if (values[i] > mx) mx = values[i]
    }
    if (mx - mn < 0.15) {
        var mid = (mx + mn) / 2
        mn = mid - 0.08
        mx = mid + 0.08
    }
    return { mn: mn, mx: mx, rng: mx - mn }
}

// Decimals of the axis labels for a label step, so that neighbouring labels never read alike.
function labelDecimals(step) {
    if (step >= 1) return 1
    if (step >= 0.1) return 2
    return 3
}

// Sweep of the gauge arc in radians: never less than a dot, so 0 still shows where the ring starts.
function gaugeSweep(value) {
    return 2 * Math.PI * Math.max(0.001, value / 100)
}

// y of a cell voltage on the fixed axis; values outside yMin..yMax stick to the frame.
function cellY(v, yMin, yMax, y0, y1) {
    var w = Math.min(yMax, Math.max(yMin, v))
    return y1 - (y1 - y0) * (w - yMin) / (yMax - yMin)
}

function longestSeries(series) {
    var n = 0
    for (var i = 0; i < series.length; ++i) n = Math.max(n, series[i].length)
    return n
}

// Golden-angle hue spread: neighbouring cells never get similar colours, even with 32 series.
function seriesHue(i) {
    var h = i * 0.6180339887
    return h - Math.floor(h)
}

function cellValue(cells, i) {
    if (!cells || i >= cells.length) return 0
    var v = cells[i]
    return v > 0 ? v : 0
}

// 3.25 V and below shows 5 %, 3.45 V and above a full bar; an absent cell shows none.
function barFraction(v) {
    if (v <= 0) return 0
    return Math.min(1, Math.max(0.05, (v - 3.25) / 0.2))
}

function barEndColor(cells, i, cMax, cMin) {
    var v = cellValue(cells, i)
    if (!cells || cells.length === 0 || v === 0) return "#9db3d2"
    if (cells[i] === cMax) return "#ffb547"
    if (cells[i] === cMin) return "#ff5a6a"
    return "#35c2ff"
}

function signedCurrent(c) {
    return (c > 0 ? "+" : "") + c.toFixed(1)
}

function cellLabel(i) {
    var n = i + 1
    return "#" + (n < 10 ? "0" + n : "" + n)
}
