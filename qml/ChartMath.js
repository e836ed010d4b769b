// SPDX-License-Identifier: MIT
.pragma library

// Pure rules behind the cell rows and tiles, kept apart from drawing so they can be tested.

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
