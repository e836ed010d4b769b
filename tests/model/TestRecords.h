// SPDX-License-Identifier: MIT
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QTime>

#include "bmsframe.h"

// The instant and the record the model's suites and its parts' suites start from; no model needed.
namespace ModelTest {

// 2026-06-01 10:24 local time: any fixed instant does, this one reads well in time texts.
inline qint64 startMs() { return QDateTime(QDate(2026, 6, 1), QTime(10, 24)).toMSecsSinceEpoch(); }

// A record that raises no alarm: 16 equal cells, 25 °C, discharging at 10 A.
inline BmsFrame::Live quietRecord() {
    BmsFrame::Live lv;
    lv.soc = 50;
    lv.soh = 100;
    lv.current = -10;
    lv.voltage = 51.2;
    lv.power = 0;
    lv.temp = 25;
    lv.tempMax = 26;
    lv.mode = 2;
    lv.cells = QList<double>(16, 3.2);
    return lv;
}

}  // namespace ModelTest
