// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

class WriteProgress;

// What the pages show of a parameter write: whether one runs, its progress and stage text, and how the
// last one ended. It mirrors the write path's progress; the stage and the outcome come from what the
// module showed, never from the clock.
class WriteIndicator final : public QObject {
    Q_OBJECT

    Q_PROPERTY(bool writing MEMBER m_writing READ writing NOTIFY writeProgressChanged)
    Q_PROPERTY(int writeProgress MEMBER m_writeProgress READ writeProgress NOTIFY writeProgressChanged)
    Q_PROPERTY(QString writeStage MEMBER m_writeStage READ writeStage NOTIFY writeProgressChanged)
    // How the last write ended: "confirmed", "refused", "mismatch", "noAnswer", "cancelled"; empty while
    // one runs and before any.
    Q_PROPERTY(QString writeOutcome READ writeOutcome NOTIFY writeProgressChanged)

public:
    explicit WriteIndicator(const WriteProgress& progress, QObject* parent = nullptr);

    [[nodiscard]] bool writing() const { return m_writing; }
    [[nodiscard]] int writeProgress() const { return m_writeProgress; }
    [[nodiscard]] QString writeStage() const { return m_writeStage; }
    [[nodiscard]] QString writeOutcome() const;

signals:
    void writeProgressChanged();

private:
    void publish();

    const WriteProgress& m_progress;
    bool m_writing = false;
    int m_writeProgress = 0;
    QString m_writeStage;
};
