// SPDX-License-Identifier: MIT
#include "JsonText.h"

#include <charconv>
#include <cmath>

namespace JsonText {

// Appends single JSON tokens straight to the caller's buffer, which keeps its earlier content.
// Commas, colons and brackets are left to the caller.
void appendNumber(QByteArray& out, double value) {
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters, so
    // to_chars cannot run out of room and its error code needs no check.
    char buffer[32];
    // Without a format argument to_chars gives the shortest text that round-trips, in plain or
    // exponent notation; both are valid JSON numbers.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the length comes from the end pointer.
    out.append(buffer, result.ptr - buffer);
}

void appendString(QByteArray& out, QStringView text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test for
        // control characters below.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            default:
                if (u < 0x20) {
                    const char escaped[] = {'\\', 'u', '0', '0', kHex[u >> 4], kHex[u & 0xF]};
                    out.append(escaped, sizeof escaped);
                } else {
                    out.append(c);
                }
        }
    }
    out.append('"');
}

}  // namespace JsonText
