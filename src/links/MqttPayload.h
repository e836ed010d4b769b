// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <optional>

#include "bmsframe.h"

// Turns the JSON object a gateway publishes for each sample into a live record. Every message gives a
// record, even one that is not JSON: absent or mistyped values read as 0 (soh included, so the model
// treats it as "not supplied"), so a gateway that drops a field shows 0 rather than a stale value.
// `ok`, when given, tells whether the payload was a JSON object; the record is the same either way.
//
// Field rules: "soc", "soh", "current", "voltage", "temp", "tempMax" are numbers (anything else is 0);
// "mode" is the exact string "chg" (1) or "dis" (2), anything else 0; "cycles" and "alarm" count as
// reported whenever present and take their value only when it is a whole number ("alarm" keeps its low
// 16 bits); "capAh" wins over "capMah" (mAh ÷ 1000); "cells" is an array of numbers in cell order, a
// non-number element reads 0, and at most BmsFrame::kMaxCells are taken. "power" is never read: the
// model derives it from current and voltage.
[[nodiscard]] BmsFrame::Live mqttPayloadToLive(const QByteArray& json, bool* ok = nullptr);

// The JSON object a gateway publishes for one live record, which mqttPayloadToLive() reads back to the
// same record: every field above that the record supplies ("cycles" and "alarm" only when reported,
// "capAh" only above 0, "mode" as "chg", "dis" or "idle"), plus values for dashboards that the reader
// ignores: "power" (W, the record's own when supplied, else voltage × current), "cellMax", "cellMin"
// and "cellDiff" (V, from the cells up to the first that reads 0) and, when `work` is given, the
// booleans "chgMos", "disMos" and "balancing" of the module's last work-status reply.
[[nodiscard]] QByteArray liveToMqttPayload(const BmsFrame::Live& live,
                                           const std::optional<BmsFrame::WorkStatus>& work = std::nullopt);
