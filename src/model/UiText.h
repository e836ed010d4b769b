// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// A status text a part shows, kept as its untranslated source (context "BmsModel") with its arguments
// and translated each time it is read, so that a part's text follows a language switch. A part keeps one
// instead of a QString and, when told the language changed (its owner connects the window's language
// signal to the part's retranslate()), emits the text's change signal: every binding then reads the text
// again, now in the new language. Lines written once (event and alarm lines) stay QStrings.
//
// The source is marked for lupdate where it is written:
//     m_info = UiText(QT_TRANSLATE_NOOP("BmsModel", "已导出 %1 条记录")).arg(count);
// `%n` in the source reads the n-th argument; arguments are never scanned for markers themselves.
class UiText {
public:
    UiText() = default;
    // `source`: a literal marked with QT_TRANSLATE_NOOP("BmsModel", …), UTF-8.
    explicit UiText(const char* source) : m_source(source) {}
    // A text shown as it is (a path, the system's own words): never translated.
    [[nodiscard]] static UiText verbatim(const QString& text) {
        UiText t;
        t.m_verbatim = text;
        return t;
    }

    [[nodiscard]] UiText arg(const UiText& value) const {
        UiText t = *this;
        t.m_args.push_back(value);
        return t;
    }
    [[nodiscard]] UiText arg(const QString& value) const { return arg(verbatim(value)); }
    [[nodiscard]] UiText arg(qint64 value) const { return arg(QString::number(value)); }
    [[nodiscard]] UiText arg(int value) const { return arg(QString::number(value)); }
    [[nodiscard]] UiText arg(double value, char format, int precision) const {
        return arg(QString::number(value, format, precision));
    }
    // This text followed by `next`, each translated on its own.
    [[nodiscard]] UiText operator+(const UiText& next) const {
        UiText t = *this;
        t.m_then.push_back(next);
        return t;
    }

    [[nodiscard]] bool isEmpty() const {
        return m_source.isEmpty() && m_verbatim.isEmpty() && m_then.empty();
    }
    // The text in the language installed now.
    [[nodiscard]] QString text() const;
    // The text as written in the sources, untranslated.
    [[nodiscard]] QString sourceText() const;

    friend bool operator==(const UiText& a, const UiText& b) { return a.sourceText() == b.sourceText(); }

private:
    [[nodiscard]] QString render(bool translated) const;

    QByteArray m_source;
    QString m_verbatim;
    std::vector<UiText> m_args;
    std::vector<UiText> m_then;
};
