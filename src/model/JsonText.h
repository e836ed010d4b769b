// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QStringView>

// Small writers for the compact JSON the settings store keeps. They exist because the whole set is
// written on every accepted alarm, so building a QJsonDocument of 8000 numbers each time would be waste.
namespace JsonText {

// Appends `value` as a JSON number in the shortest form that reads back to the same double;
// a value JSON cannot carry (NaN, infinity) is written as null, which reads back as 0.
void appendNumber(QByteArray& out, double value);

// Appends `text` as a JSON string literal (UTF-8, quotes, backslashes and control characters escaped).
void appendString(QByteArray& out, QStringView text);

}  // namespace JsonText
