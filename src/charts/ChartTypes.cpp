// SPDX-License-Identifier: MIT
#include "ChartTypes.h"

#include <QtQml/qqml.h>

#include "CellPlot.h"
#include "GaugeArc.h"
#include "TrendPlot.h"

namespace ChartTypes {

void registerTypes() {
    // The flag lasts as long as the process, so a second call returns before the registrations and
    // each type is registered only once.
    static bool done = false;
    if (done) return;
    done = true;
    qmlRegisterType<TrendPlot>("Kestrelon.Charts", 1, 0, "TrendPlot");
    qmlRegisterType<CellPlot>("Kestrelon.Charts", 1, 0, "CellPlot");
    qmlRegisterType<GaugeArc>("Kestrelon.Charts", 1, 0, "GaugeArc");
}

}  // namespace ChartTypes
