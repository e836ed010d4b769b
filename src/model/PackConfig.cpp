// SPDX-License-Identifier: MIT
// Pack configuration: reading (0x21 → 0x22) and the checks of a write (0x20), which the owner's write
// path carries out.
#include "PackConfig.h"

#include <QCoreApplication>

#include "Chemistry.h"
#include "CommandPath.h"
#include "EventLog.h"

PackConfig::PackConfig(CommandPath& commands, EventLog& log, Hooks hooks, QObject* parent)
    : QObject(parent), m_commands(commands), m_log(log), m_hooks(std::move(hooks)) {}

QString PackConfig::packChemLabel() const {
    return m_packReported ? Chemistry::shownLabel(m_packChemType) : QStringLiteral("—");
}

QStringList PackConfig::chemOptions() const { return Chemistry::shownLabels(); }

void PackConfig::queryPackConfig() {
    if (m_hooks.simulated()) {
        m_log.log(QCoreApplication::translate("BmsModel", "电芯组参数需连接模块后读取（当前为模拟数据）"));
        return;
    }
    if (!m_commands.send(BmsFrame::packQuery())) {
        setStatus(QCoreApplication::translate("BmsModel", "读取失败：") + m_commands.refusalText());
        m_log.log(m_packStatus);
        return;
    }
    setStatus(QCoreApplication::translate("BmsModel", "已请求读取（0x21）…"));
    m_log.log(QCoreApplication::translate("BmsModel", "读取电芯组基础参数（0x21）"));
}

bool PackConfig::writePackConfig(int chemType, int capMah, int series, int parallel) {
    QString refusal;
    if (m_hooks.simulated()) {
        refusal = QCoreApplication::translate("BmsModel", "写参数失败：模拟数据源下无模块可写");
    } else if (chemType < 1 || chemType > Chemistry::kCount) {
        refusal =
            QCoreApplication::translate("BmsModel", "写参数失败：化学类型须为 1–10（收到 %1）").arg(chemType);
    } else if (capMah < 100 || capMah > 655300) {
        refusal = QCoreApplication::translate("BmsModel", "写参数失败：容量须 100–655300 mAh（收到 %1）")
                      .arg(capMah);
    } else if (series < 1 || series > 16) {
        refusal = QCoreApplication::translate("BmsModel", "写参数失败：串数须 1–16（收到 %1）").arg(series);
    } else if (parallel < 1 || parallel > 16) {
        refusal = QCoreApplication::translate("BmsModel", "写参数失败：并数须 1–16（收到 %1）").arg(parallel);
    }
    if (refusal.isEmpty() && !m_hooks.writeBusyText().isEmpty()) {
        // The running write's own status stays on the card; the refusal is in the log.
        m_log.log(QCoreApplication::translate("BmsModel", "写参数失败：") + m_hooks.writeBusyText());
        return false;
    }
    if (!refusal.isEmpty()) {
        setStatus(refusal);
        m_log.log(refusal);
        return false;
    }
    return m_hooks.startWrite({chemType, capMah, series, parallel});
}

BmsFrame::PackReport PackConfig::applyReport(const QByteArray& payload) {
    const BmsFrame::PackReport report = BmsFrame::decodePackReport(payload);
    m_packCfgDone = report.configured;
    m_packChemType = report.chemistry;
    m_packCapMah = report.capacityMah;
    m_packSeries = report.series;
    m_packParallel = report.parallel;
    m_packIdentified = report.identifiedSeries;
    m_packReported = true;
    emit packChanged();
    m_log.diagnostic(QCoreApplication::translate("BmsModel", "电芯组：%1 · %2 · %3S%4P · %5 mAh")
                         .arg(m_packCfgDone ? QCoreApplication::translate("BmsModel", "已配置")
                                            : QCoreApplication::translate("BmsModel", "未配置"),
                              packChemLabel())
                         .arg(m_packSeries)
                         .arg(m_packParallel)
                         .arg(m_packCapMah));
    if (m_packSeries != 0 && m_packIdentified != 0 && m_packSeries != m_packIdentified) {
        m_log.log(
            QCoreApplication::translate("BmsModel", "串数不一致：声明 %1S / 识别 %2S —— 请核对电芯组参数")
                .arg(m_packSeries)
                .arg(m_packIdentified));
    }
    return report;
}

void PackConfig::setConfigured(bool configured) {
    if (configured == m_packCfgDone) return;
    m_packCfgDone = configured;
    emit packChanged();
}

void PackConfig::setStatus(const QString& text) {
    if (text == m_packStatus) return;
    m_packStatus = text;
    emit packChanged();
}

void PackConfig::reset() {
    m_packCfgDone = false;
    m_packReported = false;
    m_packChemType = 0;
    m_packCapMah = 0;
    m_packSeries = 0;
    m_packParallel = 1;
    m_packIdentified = 0;
    emit packChanged();
}
