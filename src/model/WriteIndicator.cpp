// SPDX-License-Identifier: MIT
#include "WriteIndicator.h"

#include "WriteProgress.h"

WriteIndicator::WriteIndicator(const WriteProgress& progress, QObject* parent)
    : QObject(parent), m_progress(progress) {
    connect(&progress, &WriteProgress::changed, this, &WriteIndicator::publish);
}

QString WriteIndicator::writeOutcome() const { return m_progress.outcome(); }

void WriteIndicator::publish() {
    m_writing = m_progress.writing();
    m_writeProgress = m_progress.progress();
    m_writeStage = m_progress.stage();
    emit writeProgressChanged();
}
