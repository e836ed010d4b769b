// SPDX-License-Identifier: MIT
#include "Updater.h"

#include "bmsframe.h"

Updater::Updater(QObject* parent) : QObject(parent) {}

QString Updater::currentVersion() const { return QString::fromLatin1(BmsFrame::kAppVersion); }

void Updater::setSourceUrl(const QString& url) {
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty() || trimmed == m_sourceUrl) return;
    m_sourceUrl = trimmed;
    emit changed();
}

void Updater::check() {}

void Updater::cancel() {}
