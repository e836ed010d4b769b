// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// For suites that read the window's documents as text.
namespace QmlSourceText {

// The document with comments blanked and the insides of string literals replaced, lengths and lines
// kept, so braces and words inside either are not taken for code.
inline QString codeOnly(const QString& src) {
    QString out = src;
    for (qsizetype i = 0; i < src.size();) {
        if (src.mid(i, 2) == QLatin1String("//")) {
            for (; i < src.size() && src[i] != QLatin1Char('\n'); ++i) out[i] = QLatin1Char(' ');
        } else if (src.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = src.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? src.size() : end + 2;
            for (; i < stop; ++i)
                if (src[i] != QLatin1Char('\n')) out[i] = QLatin1Char(' ');
        } else if (src[i] == QLatin1Char('"') || src[i] == QLatin1Char('\'') || src[i] == QLatin1Char('`')) {
            const QChar quote = src[i++];
            for (; i < src.size() && src[i] != quote; ++i) {
                if (src[i] == QLatin1Char('\\')) out[i++] = QLatin1Char('_');
                if (i < src.size() && src[i] != QLatin1Char('\n')) out[i] = QLatin1Char('_');
            }
            ++i;
        } else {
            ++i;
        }
    }
    return out;
}

}  // namespace QmlSourceText
