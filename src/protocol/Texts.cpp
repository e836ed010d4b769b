// SPDX-License-Identifier: MIT
#include <QStringList>

#include "bmsframe.h"

namespace BmsFrame {
namespace {

struct ActionName {
    quint8 code;
    const char* label;
};

// Codes are paired with labels because they have gaps, such as 0x05, and cannot serve as an index.
constexpr ActionName kActionLabels[] = {
    {Action::ChgOff, "人工关充电管"},
    {Action::ChgOn, "人工开充电管"},
    {Action::DisOff, "人工关放电管"},
    {Action::DisOn, "人工开放电管"},
    {Action::GcdOn, "GCD 开"},
    {Action::GcdOff, "GCD 关"},
    {Action::BalanceOn, "均衡人工开"},
    {Action::BalanceOff, "均衡人工关"},
    {Action::BalanceAuto, "均衡交还自主"},
};

// The status code is the index here and in kControlStatusTexts, so the order of entries must not
// change.
constexpr const char* kStatusTexts[] = {"成功", "不支持", "忙", "参数错误", "状态不允许"};
constexpr const char* kProtWriteRefused = "电流 ≥1A，拒绝写入（请静置后重试）";
constexpr const char* kControlStatusTexts[] = {"已受理", "动作码不支持", "AFE 离线或写入失败", "条件不满足"};

// The index is the bit number; alarmBitName and alarmText both rely on exactly 16 entries.
constexpr const char* kAlarmBitNames[16] = {
    "I2C读故障", "I2C写故障",   "数据合理性校验失败", "配置区校验失败", "单体过压",
    "单体欠压",  "充电过流",    "放电过流",           "高温",           "低温",
    "短路",      "AFE通讯超时", "GCD回路异常",        "均衡异常",       "节点号冲突",
    "保护锁定",
};

QString numberedStatus(quint8 status) { return QString::fromUtf8("状态%1").arg(int(status)); }

}  // namespace

QString actionLabel(quint8 action) {
    for (const ActionName& a : kActionLabels) {
        if (a.code == action) return QString::fromUtf8(a.label);
    }
    // Two hex digits padded with zero: action 0x05 ends in "0x05".
    return QString::fromUtf8("控制动作 0x%1").arg(int(action), 2, 16, QLatin1Char('0'));
}

QString statusText(quint8 cmd, quint8 status) {
    // Must come before the table lookup, which has its own entry for 4 and would return the
    // general text.
    if (status == 4 && cmd == Cmd::ProtWrite) return QString::fromUtf8(kProtWriteRefused);
    if (status < std::size(kStatusTexts)) return QString::fromUtf8(kStatusTexts[status]);
    return numberedStatus(status);
}

// Kept apart from statusText because the same number reads differently: 3 is "条件不满足" here and
// "参数错误" there.
QString controlStatusText(quint8 status) {
    if (status < std::size(kControlStatusTexts)) return QString::fromUtf8(kControlStatusTexts[status]);
    return numberedStatus(status);
}

QString alarmBitName(int bit) {
    if (bit < 0 || bit >= 16) return {};
    return QString::fromUtf8(kAlarmBitNames[bit]);
}

QString alarmText(quint16 mask) {
    QStringList names;
    for (int bit = 0; bit < 16; ++bit) {
        // Mask 0x0030 has bits 4 and 5 set and gives "单体过压、单体欠压".
        if (mask & (1u << bit)) names.append(QString::fromUtf8(kAlarmBitNames[bit]));
    }
    return names.join(QString::fromUtf8("、"));
}

}  // namespace BmsFrame
