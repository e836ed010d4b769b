// SPDX-License-Identifier: MIT
#include "WriteProgress.h"

WriteProgress::WriteProgress(QObject* parent) : QObject(parent) {
    m_timer.setParent(this);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &WriteProgress::tick);
}

void WriteProgress::start(const QString& label) {
    m_writing = true;
    m_progress = 20;
    m_stage = label + QStringLiteral("已下发，等待设备应答…");
    m_timer.start();
    emit changed();
}

void WriteProgress::tick() {
    if (m_progress < 40) {
        m_progress = 55;
        m_stage = QStringLiteral("设备写入中…");
    } else if (m_progress < 75) {
        m_progress = 80;
        m_stage = QStringLiteral("设备重启中，等待回读…");
    } else {
        m_progress = 90;
    }
    emit changed();
}

QString WriteProgress::finish() {
    m_timer.stop();
    m_progress = 100;
    m_stage = QStringLiteral("写入完成，参数已生效");
    m_writing = false;
    emit changed();
    return m_stage;
}

void WriteProgress::reset() {
    m_timer.stop();
    const bool wasSomething = m_writing || m_progress != 0 || !m_stage.isEmpty();
    m_writing = false;
    m_progress = 0;
    m_stage.clear();
    if (wasSomething) emit changed();
}
