// SPDX-License-Identifier: MIT
#include "WriteProgress.h"

// Presents a device write as a staged percentage: start() sets 20 and runs the timer, each tick
// picks the next stage from the current value, and finish() or reset() stops it. The stages follow
// elapsed time, not the device, so only finish() reaches 100.
WriteProgress::WriteProgress(QObject* parent) : QObject(parent) {
    m_timer.setParent(this);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &WriteProgress::tick);
}

void WriteProgress::start(const UiText& label) {
    m_writing = true;
    m_progress = 20;
    m_stage = label + UiText(QT_TRANSLATE_NOOP("BmsModel", "已下发，等待设备应答…"));
    m_outcome.clear();
    m_timer.start();
    emit changed();
}

void WriteProgress::tick() {
    if (m_progress < 40) {
        m_progress = 55;
        m_stage = UiText(QT_TRANSLATE_NOOP("BmsModel", "设备写入中…"));
    } else if (m_progress < 75) {
        m_progress = 80;
        m_stage = UiText(QT_TRANSLATE_NOOP("BmsModel", "设备重启中，等待回读…"));
    } else {
        m_progress = 90;
    }
    emit changed();
}

void WriteProgress::finish(const UiText& stage, const QString& outcome) {
    m_timer.stop();
    m_progress = 100;
    m_stage = stage;
    m_outcome = outcome;
    m_writing = false;
    emit changed();
}

void WriteProgress::reset() {
    m_timer.stop();
    const bool wasSomething = m_writing || m_progress != 0 || !m_stage.isEmpty() || !m_outcome.isEmpty();
    m_writing = false;
    m_progress = 0;
    m_stage = UiText();
    m_outcome.clear();
    if (wasSomething) emit changed();
}

void WriteProgress::retranslate() {
    if (!m_stage.isEmpty()) emit changed();
}
