// SPDX-License-Identifier: MIT
// Protection parameters: the form's fields and values, reading (0x24), writing (0x23) after the checks,
// restoring the module's backup (0x25), and the comparison of a write with its read-back.
#include "BmsModel.h"
#include "ProtectionRules.h"

namespace {

constexpr int kWriteReadBackMs = 2500;
constexpr int kRestoreReadBackMs = 3500;

}  // namespace

QVariantList BmsModel::protFields() const { return ProtectionRules::fieldMaps(); }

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
    } else {
        sendFrame(BmsFrame::protQuery());
        m_protStatus = QStringLiteral("已请求读回保护参数（0x24）…");
    }
    emit protChanged();
}

bool BmsModel::writeProt(const QVariantMap& v) {
    const ProtectionRules::FormValues form = ProtectionRules::fromMap(v);
    const QString failure = ProtectionRules::check(form);
    if (!failure.isEmpty()) {
        m_protStatus = QStringLiteral("未下发：") + failure;
        logEvent(m_protStatus);
        emit protChanged();
        return false;
    }
    if (m_srcMode == QLatin1String("sim")) {
        m_protStatus = QStringLiteral("模拟数据源下无模块可写");
        emit protChanged();
        return false;
    }

    expectBleDeviceReset();
    sendFrame(BmsFrame::protWrite(form.params));
    m_protStatus = QStringLiteral("已下发（0x23），模块备份旧版→落盘→重刷 AFE，约 1 秒后重启…");
    logEvent(m_protStatus);
    emit protChanged();
    startWriteProgress(QStringLiteral("保护参数 0x23 "));
    m_protWritten = form.params;
    m_protCheck = false;

    const int generation = m_linkGeneration;
    after(kWriteReadBackMs, [this, generation] {
        if (generation != m_linkGeneration) return;
        if (m_srcMode != QLatin1String("sim")) {
            m_protCheck = true;  // the report this asks for is compared with the write
            sendFrame(BmsFrame::protQuery());
        }
        finishWriteProgress();
    });
    return true;
}

bool BmsModel::restoreProt() {
    if (m_srcMode == QLatin1String("sim")) {
        m_protStatus = QStringLiteral("模拟数据源下无模块可恢复");
        emit protChanged();
        return false;
    }
    m_protStatus = m_protReported && !m_protBackupAvail
                       ? QStringLiteral("设备未回备份可用标志：仍发 0x25，若回「不支持」则需重新下发 0x23")
                       : QStringLiteral("已发恢复指令（0x25），设备回放上一版并重启…");
    expectBleDeviceReset();
    sendFrame(BmsFrame::protRestore());
    logEvent(m_protStatus);
    emit protChanged();
    startWriteProgress(QStringLiteral("恢复上一版 0x25 "));
    m_protCheck = false;  // what a restore brings back is not known here

    const int generation = m_linkGeneration;
    after(kRestoreReadBackMs, [this, generation] {
        if (generation != m_linkGeneration) return;
        if (m_srcMode != QLatin1String("sim")) sendFrame(BmsFrame::protQuery());
        finishWriteProgress();
    });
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
    if (m_protCheck) {
        // Whoever writes thresholds to a battery must know whether the module holds what was sent.
        m_protCheck = false;
        const QStringList differ = ProtectionRules::differences(m_protWritten, m_protValues);
        if (differ.isEmpty()) {
            m_protStatus += QStringLiteral("；已核对：12 项与下发一致");
            logEvent(QStringLiteral("保护参数已核对：回读与下发一致（12 项）"));
        } else {
            m_protStatus = QStringLiteral("回读与下发不一致：") + differ.join(QStringLiteral("；"));
            logEvent(QStringLiteral("保护参数") + m_protStatus);
        }
        emit protChanged();
        onProtVerified(differ.isEmpty());
        return;
    }
    emit protChanged();
    onProtReportForProfile();
}
