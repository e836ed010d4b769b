// SPDX-License-Identifier: MIT
#include <QTest>

#include "bmsframe.h"

using namespace BmsFrame;

// Pins the exact Chinese texts that the protocol's action codes, status codes and alarm bits are
// turned into, including the fallbacks for values without a text of their own. Each table pairs a
// raw number with its full string, and the matching test narrows the number to the protocol's
// width before the lookup. Changing a wording, a separator or the number format of a fallback
// therefore means changing the rows here as well.
class TstTexts : public QObject {
    Q_OBJECT

private slots:
    void actionLabels_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("label");
        QTest::newRow("0x01") << 0x01 << QStringLiteral("人工关充电管");
        QTest::newRow("0x02") << 0x02 << QStringLiteral("人工开充电管");
        QTest::newRow("0x03") << 0x03 << QStringLiteral("人工关放电管");
        QTest::newRow("0x04") << 0x04 << QStringLiteral("人工开放电管");
        QTest::newRow("0x06") << 0x06 << QStringLiteral("GCD 开");
        QTest::newRow("0x07") << 0x07 << QStringLiteral("GCD 关");
        QTest::newRow("0x0B") << 0x0B << QStringLiteral("均衡人工开");
        QTest::newRow("0x0C") << 0x0C << QStringLiteral("均衡人工关");
        QTest::newRow("0x0D") << 0x0D << QStringLiteral("均衡交还自主");
        // A code without a label falls back to its number in hex, padded to two digits, so 5 shows
        // as 0x05.
        QTest::newRow("0x05 is not sent") << 0x05 << QStringLiteral("控制动作 0x05");
        QTest::newRow("0xAB lower-case hex") << 0xAB << QStringLiteral("控制动作 0xab");
    }
    void actionLabels() {
        QFETCH(int, action);
        QFETCH(QString, label);
        QCOMPARE(actionLabel(quint8(action)), label);
    }

    void statusTexts_data() {
        QTest::addColumn<int>("cmd");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("20 00") << 0x20 << 0 << QStringLiteral("成功");
        QTest::newRow("21 01") << 0x21 << 1 << QStringLiteral("不支持");
        QTest::newRow("25 02") << 0x25 << 2 << QStringLiteral("忙");
        QTest::newRow("20 03") << 0x20 << 3 << QStringLiteral("参数错误");
        QTest::newRow("25 04") << 0x25 << 4 << QStringLiteral("状态不允许");
        // Status 4 reads differently for command 0x23 than for 0x25 above, so the lookup needs the
        // command as well as the status.
        QTest::newRow("23 04") << 0x23 << 4 << QStringLiteral("电流 ≥1A，拒绝写入（请静置后重试）");
        QTest::newRow("23 09") << 0x23 << 9 << QStringLiteral("状态9");
        // This fallback prints the status in decimal, 255 and not ff, unlike the one for actions.
        QTest::newRow("21 FF") << 0x21 << 255 << QStringLiteral("状态255");
    }
    void statusTexts() {
        QFETCH(int, cmd);
        QFETCH(int, status);
        QFETCH(QString, text);
        QCOMPARE(statusText(quint8(cmd), quint8(status)), text);
    }

    void controlStatusTexts_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        // Control replies have their own table: 0 here means accepted, while statusText() calls 0
        // a success. The two functions cannot stand in for each other.
        QTest::newRow("0") << 0 << QStringLiteral("已受理");
        QTest::newRow("1") << 1 << QStringLiteral("动作码不支持");
        QTest::newRow("2") << 2 << QStringLiteral("AFE 离线或写入失败");
        QTest::newRow("3") << 3 << QStringLiteral("条件不满足");
        QTest::newRow("4") << 4 << QStringLiteral("状态4");
        QTest::newRow("200") << 200 << QStringLiteral("状态200");
    }
    void controlStatusTexts() {
        QFETCH(int, status);
        QFETCH(QString, text);
        QCOMPARE(controlStatusText(quint8(status)), text);
    }

    void alarmTexts_data() {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QString>("text");
        // An empty mask gives an empty string, not a word for "no alarm".
        QTest::newRow("none") << 0x0000 << QString();
        // 0x0011 is 1 + 16, thus bits 0 and 4. Names are joined from the lowest bit up.
        QTest::newRow("bits 0 and 4") << 0x0011 << QStringLiteral("I2C读故障、单体过压");
        QTest::newRow("bit 15 alone") << 0x8000 << QStringLiteral("保护锁定");
        // 0x1500 is 0x1000 + 0x0400 + 0x0100, thus bits 12, 10 and 8.
        QTest::newRow("bits 8, 10, 12") << 0x1500 << QStringLiteral("高温、短路、GCD回路异常");
        // Fixes the name and place of all sixteen bits, with a separator between names but none at
        // the end.
        QTest::newRow("all") << 0xFFFF
                             << QStringLiteral(
                                    "I2C读故障、I2C写故障、数据合理性校验失败、配置区校验失败、单体过压、"
                                    "单体欠压、充电过流、放电过流、高温、低温、短路、AFE通讯超时、"
                                    "GCD回路异常、均衡异常、节点号冲突、保护锁定");
    }
    void alarmTexts() {
        QFETCH(int, mask);
        QFETCH(QString, text);
        QCOMPARE(alarmText(quint16(mask)), text);
    }

    void alarmBitNamesOutOfRange() {
        // Valid bits are 0 to 15; the numbers just outside on either side must give an empty
        // string.
        QCOMPARE(alarmBitName(-1), QString());
        QCOMPARE(alarmBitName(16), QString());
        // Bit 11 is the twelfth name in the full list above, since counting starts at 0.
        QCOMPARE(alarmBitName(11), QStringLiteral("AFE通讯超时"));
    }
};

QTEST_GUILESS_MAIN(TstTexts)
#include "tst_texts.moc"
