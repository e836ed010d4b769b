// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>

// Data to standard output, messages to standard error; each handed on at once, so a reader of a pipe
// (a script, a test) sees a record as soon as it is made.
//
// Text from outside the program (a file's content or name, a broker's, the system's or the module's
// words) reaches a terminal only with its control characters escaped as \uXXXX: C0 controls, DEL, C1
// controls and the bidirectional overrides, any of which could move the cursor, clear the screen, set
// the window title or show text in another order than it is. Everything printed passes through the same
// rule, keeping only the program's own line ends and tabs; text spliced into a message is also quoted
// first, so that its line ends cannot fake a line of their own. The escape is also a JSON escape, so a
// JSON line stays valid.
namespace Console {

namespace Detail {

inline bool needsEscape(char16_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

inline QString escaped(const QString& text, bool keepLineEnds) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!needsEscape(c) || (keepLineEnds && (c == u'\n' || c == u'\t'))) {
            out.append(ch);
            continue;
        }
        out.append(QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0')));
    }
    return out;
}

}  // namespace Detail

// Outside text to be spliced into a message: every control character escaped, line ends included.
inline QString quoted(const QString& outside) { return Detail::escaped(outside, false); }
// What reaches the terminal: control characters escaped, the program's own line ends and tabs kept.
inline QString printable(const QString& text) { return Detail::escaped(text, true); }

// False when standard output is gone (a closed pipe, a full disk).
inline bool out(const QString& text) {
    const QByteArray bytes = printable(text).toUtf8();
    const bool written =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
    return std::fflush(stdout) == 0 && written;
}
inline bool out(const QByteArray& bytes) { return out(QString::fromUtf8(bytes)); }

inline void err(const QString& text) {
    const QByteArray bytes =
        printable(text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

}  // namespace Console
