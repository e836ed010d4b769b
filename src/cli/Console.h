// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>

// Data to standard output, messages to standard error; each handed on at once, so a reader of a pipe
// (a script, a test) sees a record as soon as it is made.
namespace Console {

// False when standard output is gone (a closed pipe, a full disk).
inline bool out(const QByteArray& bytes) {
    const bool written =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
    return std::fflush(stdout) == 0 && written;
}
inline bool out(const QString& text) { return out(text.toUtf8()); }

inline void err(const QString& text) {
    const QByteArray bytes = (text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

}  // namespace Console
