// SPDX-License-Identifier: MIT
#include <QCoreApplication>
#include <QStringList>

#include "bmsframe.h"

namespace BmsFrame {
namespace {

struct ActionName {
    quint8 code;
    const char* label;
};

constexpr ActionName kActionLabels[] = {
    {Action::ChgOff, QT_TRANSLATE_NOOP("BmsFrame", "人工关充电管")},
    {Action::ChgOn, QT_TRANSLATE_NOOP("BmsFrame", "人工开充电管")},
    {Action::DisOff, QT_TRANSLATE_NOOP("BmsFrame", "人工关放电管")},
    {Action::DisOn, QT_TRANSLATE_NOOP("BmsFrame", "人工开放电管")},
    {Action::GcdOn, QT_TRANSLATE_NOOP("BmsFrame", "GCD 开")},
    {Action::GcdOff, QT_TRANSLATE_NOOP("BmsFrame", "GCD 关")},
    {Action::BalanceOn, QT_TRANSLATE_NOOP("BmsFrame", "均衡人工开")},
    {Action::BalanceOff, QT_TRANSLATE_NOOP("BmsFrame", "均衡人工关")},
    {Action::BalanceAuto, QT_TRANSLATE_NOOP("BmsFrame", "均衡交还自主")},
};

constexpr const char* kStatusTexts[] = {
    QT_TRANSLATE_NOOP("BmsFrame", "成功"), QT_TRANSLATE_NOOP("BmsFrame", "不支持"),
    QT_TRANSLATE_NOOP("BmsFrame", "忙"), QT_TRANSLATE_NOOP("BmsFrame", "参数错误"),
    QT_TRANSLATE_NOOP("BmsFrame", "状态不允许")};
constexpr const char* kProtWriteRefused = QT_TRANSLATE_NOOP("BmsFrame", "电流 ≥1A，拒绝写入（请静置后重试）");
constexpr const char* kControlStatusTexts[] = {
    QT_TRANSLATE_NOOP("BmsFrame", "已受理"), QT_TRANSLATE_NOOP("BmsFrame", "动作码不支持"),
    QT_TRANSLATE_NOOP("BmsFrame", "AFE 离线或写入失败"), QT_TRANSLATE_NOOP("BmsFrame", "条件不满足")};

constexpr const char* kAlarmBitNames[16] = {
    QT_TRANSLATE_NOOP("BmsFrame", "I2C读故障"),
    QT_TRANSLATE_NOOP("BmsFrame", "I2C写故障"),
    QT_TRANSLATE_NOOP("BmsFrame", "数据合理性校验失败"),
    QT_TRANSLATE_NOOP("BmsFrame", "配置区校验失败"),
    QT_TRANSLATE_NOOP("BmsFrame", "单体过压"),
    QT_TRANSLATE_NOOP("BmsFrame", "单体欠压"),
    QT_TRANSLATE_NOOP("BmsFrame", "充电过流"),
    QT_TRANSLATE_NOOP("BmsFrame", "放电过流"),
    QT_TRANSLATE_NOOP("BmsFrame", "高温"),
    QT_TRANSLATE_NOOP("BmsFrame", "低温"),
    QT_TRANSLATE_NOOP("BmsFrame", "短路"),
    QT_TRANSLATE_NOOP("BmsFrame", "AFE通讯超时"),
    QT_TRANSLATE_NOOP("BmsFrame", "GCD回路异常"),
    QT_TRANSLATE_NOOP("BmsFrame", "均衡异常"),
    QT_TRANSLATE_NOOP("BmsFrame", "节点号冲突"),
    QT_TRANSLATE_NOOP("BmsFrame", "保护锁定"),
};

// The tables hold the Chinese source texts; each is translated as it is looked up.
QString translated(const char* text) { return QCoreApplication::translate("BmsFrame", text); }

QString numberedStatus(quint8 status) {
    return QCoreApplication::translate("BmsFrame", "状态%1").arg(int(status));
}

}  // namespace

QString actionLabel(quint8 action) {
    for (const ActionName& a : kActionLabels) {
        if (a.code == action) return translated(a.label);
    }
    return QCoreApplication::translate("BmsFrame", "控制动作 0x%1").arg(int(action), 2, 16, QLatin1Char('0'));
}

QString statusText(quint8 cmd, quint8 status) {
    if (status == 4 && cmd == Cmd::ProtWrite) return translated(kProtWriteRefused);
    if (status < std::size(kStatusTexts)) return translated(kStatusTexts[status]);
    return numberedStatus(status);
}

QString controlStatusText(quint8 status) {
    if (status < std::size(kControlStatusTexts)) return translated(kControlStatusTexts[status]);
    return numberedStatus(status);
}

QString alarmBitName(int bit) {
    if (bit < 0 || bit >= 16) return {};
    return translated(kAlarmBitNames[bit]);
}

QString alarmText(quint16 mask) {
    QStringList names;
    for (int bit = 0; bit < 16; ++bit) {
        if (mask & (1u << bit)) names.append(translated(kAlarmBitNames[bit]));
    }
    return names.join(QCoreApplication::translate("BmsFrame", "、"));
}

}  // namespace BmsFrame
