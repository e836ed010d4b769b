// SPDX-License-Identifier: MIT
import QtQuick
import Kestrelon.Charts

// Ring gauge: a faint full track and a glowing arc for value (0..100) from the top, clockwise. Drawn by
// the scene graph; the glow is a wider, fading stroke that reaches past the box instead of a blur.
GaugeArc {
    width: 300
    height: 300
}
