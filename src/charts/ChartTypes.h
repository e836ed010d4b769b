// SPDX-License-Identifier: MIT
#pragma once

// Makes the scene-graph charts known to QML as module "Kestrelon.Charts" 1.0 (TrendPlot, CellPlot,
// GaugeArc). Call before loading any document that draws a chart; calling again does nothing.
namespace ChartTypes {
void registerTypes();
}
