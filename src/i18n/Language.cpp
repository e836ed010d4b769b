// SPDX-License-Identifier: MIT
#include "Language.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QQmlEngine>

#include "SettingsStore.h"

Q_LOGGING_CATEGORY(lcLanguage, "bms.i18n", QtWarningMsg)

Language::Language(QQmlEngine* engine, QObject* parent) : QObject(parent), m_engine(engine) {}

Language::~Language() {
    if (m_installed) QCoreApplication::removeTranslator(&m_translator);
}

QString Language::normalised(const QString& choice) {
    if (choice == QLatin1String(kChinese) || choice == QLatin1String(kEnglish)) return choice;
    return QString::fromLatin1(kAuto);
}

QString Language::resolve(const QString& choice, const QLocale& system) {
    const QString chosen = normalised(choice);
    if (chosen != QLatin1String(kAuto)) return chosen;
    // QLocale::Chinese covers zh_CN, zh_TW, zh_HK, ...: the sources' texts are simplified Chinese, still
    // closer to a traditional-Chinese reader than the English translation.
    return system.language() == QLocale::Chinese ? QString::fromLatin1(kChinese)
                                                 : QString::fromLatin1(kEnglish);
}

void Language::load(const QLocale& system) {
    m_system = system;
    m_choice = normalised(SettingsStore::open()->value(QString::fromLatin1(kSettingsKey)).toString());
    apply(resolve(m_choice, m_system));
    emit changed();
}

void Language::setChoice(const QString& choice) {
    const QString chosen = normalised(choice);
    SettingsStore::open()->setValue(QString::fromLatin1(kSettingsKey), chosen);
    if (chosen == m_choice) return;
    m_choice = chosen;
    apply(resolve(m_choice, m_system));
    emit changed();
}

void Language::show(const QString& choice) {
    const QString shown = resolve(choice, m_system);
    if (shown == m_current) return;
    apply(shown);
    emit changed();
}

void Language::apply(const QString& language) {
    if (m_installed) {
        QCoreApplication::removeTranslator(&m_translator);
        m_installed = false;
    }
    // Chinese is the sources' own language: no catalogue, the texts stand as written.
    if (language == QLatin1String(kEnglish)) {
        if (m_translator.load(QString::fromLatin1(kEnglishCatalogue)))
            m_installed = QCoreApplication::installTranslator(&m_translator);
        else
            qCWarning(lcLanguage) << "no English catalogue at" << kEnglishCatalogue;
    }
    m_current = m_installed ? language : QString::fromLatin1(kChinese);
    if (m_engine) m_engine->retranslate();
}
