// SPDX-License-Identifier: MIT
#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QTranslator>

class QQmlEngine;

// The window's language: Chinese (the texts as written in the sources) or English (from the built-in
// translation). It follows the system locale unless a language was chosen on the settings page; the
// choice is kept in the settings store and applied at once, every binding re-reading its texts. Texts
// already produced (event lines, the status a link reported) stay in the language they were made in.
class Language : public QObject {
    Q_OBJECT
    // What the settings page shows and sets: "auto" (follow the system), "zh" or "en".
    Q_PROPERTY(QString choice READ choice WRITE setChoice NOTIFY changed)
    // The language shown now: "zh" or "en".
    Q_PROPERTY(QString current READ current NOTIFY changed)

public:
    static constexpr char kSettingsKey[] = "ui/language";
    static constexpr char kAuto[] = "auto";
    static constexpr char kChinese[] = "zh";
    static constexpr char kEnglish[] = "en";
    // The compiled English translation, in the program's resources.
    static constexpr char kEnglishCatalogue[] = ":/i18n/kestrelon_en.qm";

    // `engine` (may be null) re-reads its texts whenever the language changes.
    explicit Language(QQmlEngine* engine = nullptr, QObject* parent = nullptr);
    ~Language() override;

    // The engine whose bindings re-read their texts on a change (one made after the language was loaded).
    void setEngine(QQmlEngine* engine) { m_engine = engine; }
    // Applies the stored choice against `system` (the system locale unless a test gives one).
    void load(const QLocale& system = QLocale::system());

    [[nodiscard]] QString choice() const { return m_choice; }
    [[nodiscard]] QString current() const { return m_current; }
    // Stores the choice and shows its language; an unknown value counts as "auto".
    void setChoice(const QString& choice);
    // Shows `choice` for this run only, leaving the stored choice alone (the screenshot tool).
    void show(const QString& choice);

    // "zh" for a Chinese locale, "en" for every other, unless `choice` names one of the two.
    [[nodiscard]] static QString resolve(const QString& choice, const QLocale& system);
    [[nodiscard]] static QString normalised(const QString& choice);

signals:
    void changed();

private:
    void apply(const QString& language);

    QQmlEngine* m_engine;
    QTranslator m_translator;
    bool m_installed = false;
    QLocale m_system;
    QString m_choice = QString::fromLatin1(kAuto);
    QString m_current = QString::fromLatin1(kChinese);
};
