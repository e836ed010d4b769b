// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include "UiText.h"

// The indicator shown while a parameter write runs: 20 % at once, 55 % and 80 % on the next two
// 600 ms ticks, then 90 % until the write ends. The module gives no progress of its own; the steps only
// tell the user that something is happening. How it ended is the write's evidence, not the clock's: the
// last stage says what the module showed, and `outcome` names it for whoever colours it.
class WriteProgress final : public QObject {
    Q_OBJECT

public:
    static constexpr int kTickMs = 600;

    explicit WriteProgress(QObject* parent = nullptr);

    // `label` names the write; the first stage text follows it directly. The stage texts are read in
    // the language shown when they are read (retranslate()); a QString label is shown as given.
    void start(const UiText& label);
    void start(const QString& label) { start(UiText::verbatim(label)); }
    // Ends it at 100 % with `stage` as the last text and `outcome` ("confirmed", "refused", "mismatch",
    // "noAnswer", "cancelled") naming how.
    void finish(const UiText& stage, const QString& outcome);
    void finish(const QString& stage, const QString& outcome) { finish(UiText::verbatim(stage), outcome); }
    // Back to nothing running, 0 %, no text and no outcome (a source switch).
    void reset();

    [[nodiscard]] bool writing() const { return m_writing; }
    [[nodiscard]] int progress() const { return m_progress; }
    [[nodiscard]] QString stage() const { return m_stage.text(); }
    // Empty while running and before any write.
    [[nodiscard]] QString outcome() const { return m_outcome; }
    [[nodiscard]] QTimer* timer() { return &m_timer; }

    // The language changed: the stage text is read again (`changed` says so).
    void retranslate();

signals:
    void changed();

private:
    void tick();

    QTimer m_timer;
    bool m_writing = false;
    int m_progress = 0;
    UiText m_stage;
    QString m_outcome;
};
