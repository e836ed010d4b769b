// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

// Checks a web manifest for a newer version and downloads the installer. Every property notifies
// through changed(); currentVersion never changes.
class Updater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(int progress READ progress NOTIFY changed)
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(int level READ level NOTIFY changed)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY changed)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(QString sourceUrl READ sourceUrl WRITE setSourceUrl NOTIFY changed)

public:
    static constexpr const char* kDefaultSourceUrl = "https://updates.kestrelon.com/bms/version.json";

    explicit Updater(QObject* parent = nullptr);

    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] int progress() const { return m_progress; }
    [[nodiscard]] QString state() const { return m_state; }
    [[nodiscard]] int level() const { return m_level; }
    [[nodiscard]] QString latestVersion() const { return m_latestVersion; }
    [[nodiscard]] QString currentVersion() const;
    [[nodiscard]] QString sourceUrl() const { return m_sourceUrl; }
    void setSourceUrl(const QString& url);

    // The network check and download arrive with the updater's own work; until then both do nothing.
    Q_INVOKABLE void check();
    Q_INVOKABLE void cancel();

signals:
    void changed();

private:
    QString m_sourceUrl = QString::fromLatin1(kDefaultSourceUrl);
    QString m_latestVersion;
    QString m_state;
    bool m_busy = false;
    int m_progress = -1;
    int m_level = 0;
};
