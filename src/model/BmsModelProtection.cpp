// SPDX-License-Identifier: MIT
// Protection parameters: the form's fields and values, reading (0x24), writing (0x23) after the checks
// and restoring the module's backup (0x25); both writes are jobs of the command path
// (BmsModelWriteJobs.cpp).
#include "BmsModel.h"
#include "ProtectionRules.h"

QVariantList BmsModel::protFields() const { return ProtectionRules::fieldMaps(); }

QVariantMap BmsModel::protThresholds() const {
    return m_protReported ? ProtectionRules::toMap(m_protValues) : QVariantMap();
}

QVariantMap BmsModel::protValues() const {
    QVariantMap values;
    if (m_protReported) {
        values = ProtectionRules::toMap(m_protValues);
        values.insert(QStringLiteral("fromLib"), false);
    } else {
        const int capDeciAh = m_packReported && m_packCapMah > 0 ? (m_packCapMah + 50) / 100 : 0;
        values = ProtectionRules::toMap(
            ProtectionRules::libraryDefaults(m_packReported ? m_packChemType : 1, capDeciAh));
        values.insert(QStringLiteral("fromLib"), true);
    }
    values.insert(QStringLiteral("source"), m_protSource);
    values.insert(QStringLiteral("backupAvail"), m_protBackupAvail);
    return values;
}

void BmsModel::readProt() {
    if (m_srcMode == QLatin1String("sim")) {
        m_protStatus = QStringLiteral("模拟数据源下无模块可读");
        logEvent(m_protStatus);
    } else if (!sendFrame(BmsFrame::protQuery())) {
        m_protStatus = QStringLiteral("未读取：") + m_commands.refusalText();
        logEvent(m_protStatus);
    } else {
        m_protStatus = QStringLiteral("已请求读回保护参数（0x24）…");
    }
    emit protChanged();
}

void BmsModel::setProtStatus(const QString& text, bool log) {
    m_protStatus = text;
    if (log) logEvent(text);
    emit protChanged();
}

bool BmsModel::writeProt(const QVariantMap& v) {
    const ProtectionRules::FormValues form = ProtectionRules::fromMap(v);
    const QString failure = ProtectionRules::check(form);
    if (!failure.isEmpty()) {
        setProtStatus(QStringLiteral("未下发：") + failure, true);
        return false;
    }
    if (m_srcMode == QLatin1String("sim")) {
        setProtStatus(QStringLiteral("模拟数据源下无模块可写"), true);
        return false;
    }
    if (!writeBusyText().isEmpty()) {
        // The running write's own status stays on the page; the refusal is in the log.
        logEvent(QStringLiteral("未下发：") + writeBusyText());
        return false;
    }
    return startProtWrite(form);
}

bool BmsModel::startProtWrite(const ProtectionRules::FormValues& form) {
    auto* job = new ParamWriteJob(m_commands, ParamWriteJob::Kind::Protection, this);
    job->setProtection(form.params);
    if (!startWriteJob(job, QStringLiteral("保护参数 0x23 "))) {
        setProtStatus(QStringLiteral("未下发：") + m_commands.refusalText(), true);
        return false;
    }
    setProtStatus(QStringLiteral("已下发（0x23），模块备份旧版→落盘→重刷 AFE，约 1 秒后重启…"), true);
    return true;
}

bool BmsModel::restoreProt() {
    if (m_srcMode == QLatin1String("sim")) {
        setProtStatus(QStringLiteral("模拟数据源下无模块可恢复"), true);
        return false;
    }
    if (!writeBusyText().isEmpty()) {
        logEvent(QStringLiteral("未恢复：") + writeBusyText());
        return false;
    }
    auto* job = new ParamWriteJob(m_commands, ParamWriteJob::Kind::Restore, this);
    if (m_protReported) job->setProtectionBefore(m_protValues);
    const QString sentText =
        m_protReported && !m_protBackupAvail
            ? QStringLiteral("设备未回备份可用标志：仍发 0x25，若回「不支持」则需重新下发 0x23")
            : QStringLiteral("已发恢复指令（0x25），设备回放上一版并重启…");
    if (!startWriteJob(job, QStringLiteral("恢复上一版 0x25 "))) {
        setProtStatus(QStringLiteral("未恢复：") + m_commands.refusalText(), true);
        return false;
    }
    setProtStatus(sentText, true);
    return true;
}

void BmsModel::onProtReport(const QByteArray& payload) {
    m_protValues = BmsFrame::decodeProtBlock(payload, 2);
    m_protSource = static_cast<uchar>(payload[0]);
    m_protBackupAvail = static_cast<uchar>(payload[1]) != 0;
    m_protReported = true;
    m_protStatus = QStringLiteral("已读回：OV %1 / UV %2 mV · 来源%3 · 备份%4")
                       .arg(m_protValues.ovMv)
                       .arg(m_protValues.uvMv)
                       .arg(m_protSource == 1 ? QStringLiteral("用户自定义") : QStringLiteral("模型库默认"),
                            m_protBackupAvail ? QStringLiteral("可用(0x25)") : QStringLiteral("不可用"));
    emit protChanged();
    // A write waiting for this read-back decides on it (and may change protStatus); otherwise a profile
    // write waiting for the thresholds goes on.
    if (writeJobRunning()) {
        m_writeJob->onProtReport(m_protValues);
        return;
    }
    onProtReportForProfile();
}
