// SPDX-License-Identifier: MIT
// Pack configuration: reading (0x21 → 0x22) and writing (0x20) the chemistry, capacity and cell counts
// the module holds; the write itself is a job of the command path (BmsModelWriteJobs.cpp).
#include "BmsModel.h"
#include "Chemistry.h"

QString BmsModel::packChemLabel() const {
    return m_packReported ? Chemistry::label(m_packChemType) : QStringLiteral("—");
}

QStringList BmsModel::chemOptions() const {
    QStringList labels;
    for (const char* label : Chemistry::kLabels) labels.append(QString::fromUtf8(label));
    return labels;
}

void BmsModel::queryPackConfig() {
    if (m_srcMode == QLatin1String("sim")) {
        logEvent(QStringLiteral("电芯组参数需连接模块后读取（当前为模拟数据）"));
        return;
    }
    if (!sendFrame(BmsFrame::packQuery())) {
        setPackStatus(QStringLiteral("读取失败：") + m_commands.refusalText());
        logEvent(m_packStatus);
        return;
    }
    setPackStatus(QStringLiteral("已请求读取（0x21）…"));
    logEvent(QStringLiteral("读取电芯组基础参数（0x21）"));
}

bool BmsModel::writePackConfig(int chemType, int capMah, int series, int parallel) {
    QString refusal;
    if (m_srcMode == QLatin1String("sim")) {
        refusal = QStringLiteral("写参数失败：模拟数据源下无模块可写");
    } else if (chemType < 1 || chemType > Chemistry::kCount) {
        refusal = QStringLiteral("写参数失败：化学类型须为 1–10（收到 %1）").arg(chemType);
    } else if (capMah < 100 || capMah > 655300) {
        refusal = QStringLiteral("写参数失败：容量须 100–655300 mAh（收到 %1）").arg(capMah);
    } else if (series < 1 || series > 16) {
        refusal = QStringLiteral("写参数失败：串数须 1–16（收到 %1）").arg(series);
    } else if (parallel < 1 || parallel > 16) {
        refusal = QStringLiteral("写参数失败：并数须 1–16（收到 %1）").arg(parallel);
    }
    if (refusal.isEmpty() && !writeBusyText().isEmpty()) {
        // The running write's own status stays on the card; the refusal is in the log.
        logEvent(QStringLiteral("写参数失败：") + writeBusyText());
        return false;
    }
    if (!refusal.isEmpty()) {
        setPackStatus(refusal);
        logEvent(refusal);
        return false;
    }
    return startPackWrite(chemType, capMah, series, parallel);
}

bool BmsModel::startPackWrite(int chemType, int capMah, int series, int parallel) {
    auto* job = new ParamWriteJob(m_commands, ParamWriteJob::Kind::PackConfig, this);
    job->setPack({chemType, capMah, series, parallel});
    if (!startWriteJob(job, QStringLiteral("基础参数 0x20 "))) {
        setPackStatus(QStringLiteral("写参数失败：") + m_commands.refusalText());
        logEvent(m_packStatus);
        return false;
    }
    setPackStatus(QStringLiteral("已下发（0x20），等待模块回读核对…"));
    logEvent(QStringLiteral("下发基础参数（0x20）：%1 · %2 mAh · %3S%4P")
                 .arg(Chemistry::label(chemType))
                 .arg(capMah)
                 .arg(series)
                 .arg(parallel));
    return true;
}

void BmsModel::setPackStatus(const QString& text) {
    if (text == m_packStatus) return;
    m_packStatus = text;
    emit packChanged();
}

void BmsModel::onPackReport(const QByteArray& payload) {
    const BmsFrame::PackReport report = BmsFrame::decodePackReport(payload);
    m_packCfgDone = report.configured;
    m_packChemType = report.chemistry;
    m_packCapMah = report.capacityMah;
    m_packSeries = report.series;
    m_packParallel = report.parallel;
    m_packIdentified = report.identifiedSeries;
    m_packReported = true;
    if (m_packCapMah != 0) {
        // A recording's report is no change of this pack.
        m_device->setReportedCapacity(m_packCapMah / 1000.0, m_link && !m_link->replays());
        recomputeCapacityDerived();
        m_pack->publish();
    }
    if (m_packSeries != 0) m_device->setCellCount(m_packSeries);
    emit packChanged();
    logDiagnostic(
        QStringLiteral("电芯组：%1 · %2 · %3S%4P · %5 mAh")
            .arg(m_packCfgDone ? QStringLiteral("已配置") : QStringLiteral("未配置"), packChemLabel())
            .arg(m_packSeries)
            .arg(m_packParallel)
            .arg(m_packCapMah));
    if (m_packSeries != 0 && m_packIdentified != 0 && m_packSeries != m_packIdentified) {
        logEvent(QStringLiteral("串数不一致：声明 %1S / 识别 %2S —— 请核对电芯组参数")
                     .arg(m_packSeries)
                     .arg(m_packIdentified));
    }

    // A report during a protection write or a restore is a plain read-back of the pack, not theirs.
    if (writeJobRunning() && m_writeJob->kind() == ParamWriteJob::Kind::PackConfig) {
        m_writeJob->onPackReport(report);
    } else {
        setPackStatus(QStringLiteral("已读回（0x22）"));
    }
}

void BmsModel::publishWriteProgress() {
    m_writing = m_progress.writing();
    m_writeProgress = m_progress.progress();
    m_writeStage = m_progress.stage();
    emit writeProgressChanged();
}
