// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

// Stands in for the updater as `Upd`, with every property the window reads writable, so a suite can
// put the update card into each state the updater can be in.
class UpdaterStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy MEMBER busy NOTIFY changed)
    Q_PROPERTY(int progress MEMBER progress NOTIFY changed)
    Q_PROPERTY(QString state MEMBER state NOTIFY changed)
    Q_PROPERTY(int level MEMBER level NOTIFY changed)
    Q_PROPERTY(QString latestVersion MEMBER latestVersion NOTIFY changed)
    Q_PROPERTY(QString currentVersion MEMBER currentVersion NOTIFY changed)

public:
    bool busy = false;
    int progress = -1;
    QString state;
    int level = 0;
    QString latestVersion;
    QString currentVersion = QStringLiteral("2.7.3");
    int checks = 0;

    Q_INVOKABLE void check() { ++checks; }
    Q_INVOKABLE void cancel() {}

signals:
    void changed();
};
