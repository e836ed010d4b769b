// SPDX-License-Identifier: MIT
// Protection parameters: the form's fields and values, reading (0x24), and the checks of a write (0x23)
// and of the restore of the module's backup (0x25), which the owner's write path carries out.
#include "Protection.h"

#include <QCoreApplication>

#include "CommandPath.h"
#include "EventLog.h"
#include "PackConfig.h"

Protection::Protection(CommandPath& commands, EventLog& log, const PackConfig& pack, Hooks hooks,
                       QObject* parent)
    : QObject(parent), m_commands(commands), m_log(log), m_pack(pack), m_hooks(std::move(hooks)) {}

QVariantList Protection::protFields() const { return ProtectionRules::fieldMaps(); }

QVariantMap Protection::protThresholds() const {
    return m_protReported ? ProtectionRules::toMap(m_values) : QVariantMap();
}

QVariantMap Protection::protValues() const {
    QVariantMap values;
    if (m_protReported) {
        values = ProtectionRules::toMap(m_values);
        values.insert(QStringLiteral("fromLib"), false);
    } else {
        const bool packKnown = m_pack.packReported();
        const int capDeciAh = packKnown && m_pack.packCapMah() > 0 ? (m_pack.packCapMah() + 50) / 100 : 0;
        values = ProtectionRules::toMap(
            ProtectionRules::libraryDefaults(packKnown ? m_pack.packChemType() : 1, capDeciAh));
        values.insert(QStringLiteral("fromLib"), true);
    }
    values.insert(QStringLiteral("source"), m_protSource);
    values.insert(QStringLiteral("backupAvail"), m_protBackupAvail);
    return values;
}

void Protection::readProt() {
    if (m_hooks.simulated()) {
        m_protStatus = QCoreApplication::translate("BmsModel", "模拟数据源下无模块可读");
        m_log.log(m_protStatus);
    } else if (!m_commands.send(BmsFrame::protQuery())) {
        m_protStatus = QCoreApplication::translate("BmsModel", "未读取：") + m_commands.refusalText();
        m_log.log(m_protStatus);
    } else {
        m_protStatus = QCoreApplication::translate("BmsModel", "已请求读回保护参数（0x24）…");
    }
    emit protChanged();
}

void Protection::setStatus(const QString& text, bool log) {
    m_protStatus = text;
    if (log) m_log.log(text);
    emit protChanged();
}

bool Protection::writeProt(const QVariantMap& v) {
    const ProtectionRules::FormValues form = ProtectionRules::fromMap(v);
    const QString failure = ProtectionRules::check(form);
    if (!failure.isEmpty()) {
        setStatus(QCoreApplication::translate("BmsModel", "未下发：") + failure, true);
        return false;
    }
    if (m_hooks.simulated()) {
        setStatus(QCoreApplication::translate("BmsModel", "模拟数据源下无模块可写"), true);
        return false;
    }
    if (!m_hooks.writeBusyText().isEmpty()) {
        // The running write's own status stays on the page; the refusal is in the log.
        m_log.log(QCoreApplication::translate("BmsModel", "未下发：") + m_hooks.writeBusyText());
        return false;
    }
    return startWrite(form);
}

bool Protection::startWrite(const ProtectionRules::FormValues& form) {
    if (!m_hooks.startWrite(form)) {
        setStatus(QCoreApplication::translate("BmsModel", "未下发：") + m_commands.refusalText(), true);
        return false;
    }
    setStatus(
        QCoreApplication::translate("BmsModel", "已下发（0x23），模块备份旧版→落盘→重刷 AFE，约 1 秒后重启…"),
        true);
    return true;
}

bool Protection::restoreProt() {
    if (m_hooks.simulated()) {
        setStatus(QCoreApplication::translate("BmsModel", "模拟数据源下无模块可恢复"), true);
        return false;
    }
    if (!m_hooks.writeBusyText().isEmpty()) {
        m_log.log(QCoreApplication::translate("BmsModel", "未恢复：") + m_hooks.writeBusyText());
        return false;
    }
    const QString sentText =
        m_protReported && !m_protBackupAvail
            ? QCoreApplication::translate("BmsModel",
                                          "设备未回备份可用标志：仍发 0x25，若回「不支持」则需重新下发 0x23")
            : QCoreApplication::translate("BmsModel", "已发恢复指令（0x25），设备回放上一版并重启…");
    if (!m_hooks.startRestore()) {
        setStatus(QCoreApplication::translate("BmsModel", "未恢复：") + m_commands.refusalText(), true);
        return false;
    }
    setStatus(sentText, true);
    return true;
}

void Protection::applyReport(const QByteArray& payload) {
    m_values = BmsFrame::decodeProtBlock(payload, 2);
    m_protSource = static_cast<uchar>(payload[0]);
    m_protBackupAvail = static_cast<uchar>(payload[1]) != 0;
    m_protReported = true;
    m_protStatus = QCoreApplication::translate("BmsModel", "已读回：OV %1 / UV %2 mV · 来源%3 · 备份%4")
                       .arg(m_values.ovMv)
                       .arg(m_values.uvMv)
                       .arg(m_protSource == 1 ? QCoreApplication::translate("BmsModel", "用户自定义")
                                              : QCoreApplication::translate("BmsModel", "模型库默认"),
                            m_protBackupAvail ? QCoreApplication::translate("BmsModel", "可用(0x25)")
                                              : QCoreApplication::translate("BmsModel", "不可用"));
    emit protChanged();
}

void Protection::reset() {
    m_values = BmsFrame::ProtParams{};
    m_protReported = false;
    m_protBackupAvail = false;
    m_protSource = 0;
    m_protStatus.clear();
    emit protChanged();
}
