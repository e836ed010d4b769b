// SPDX-License-Identifier: MIT
#include "UiText.h"

#include <QCoreApplication>

QString UiText::text() const { return render(true); }

QString UiText::sourceText() const { return render(false); }

QString UiText::render(bool translated) const {
    QString out;
    if (!m_source.isEmpty()) {
        const QString pattern = translated ? QCoreApplication::translate("BmsModel", m_source.constData())
                                           : QString::fromUtf8(m_source);
        // One pass over the pattern, so that an argument holding "%2" (a file name) stays as it is.
        out.reserve(pattern.size());
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            const QChar c = pattern.at(i);
            qsizetype end = i + 1;
            int n = 0;
            while (c == QLatin1Char('%') && end < pattern.size() && end - i <= 2 && pattern.at(end).isDigit())
                n = n * 10 + pattern.at(end++).digitValue();
            if (n >= 1 && std::size_t(n) <= m_args.size()) {
                out += m_args[std::size_t(n - 1)].render(translated);
                i = end - 1;
            } else {
                out += c;
            }
        }
    } else {
        out = m_verbatim;
    }
    for (const UiText& next : m_then) out += next.render(translated);
    return out;
}
