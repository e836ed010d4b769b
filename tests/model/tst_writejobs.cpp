// SPDX-License-Identifier: MIT
// The parameter writes on their own (no model): a write that cannot leave says why where the user acted
// and announces no module reset; one that left shows its progress and holds the path; a refusal, and a
// link that went away under a write, end it with the module's evidence and tell the owner. The read-back
// checks through a module are in tst_parameters and tst_parametersemulator.
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "CommandPath.h"
#include "EventLog.h"
#include "PackConfig.h"
#include "PartTestSupport.h"
#include "Protection.h"
#include "ScriptedLink.h"
#include "WriteJobs.h"

Q_DECLARE_METATYPE(ParamWriteJob::Kind)

class TstWriteJobs : public QObject {
    Q_OBJECT

    std::unique_ptr<PartFixture> f;
    std::unique_ptr<PackConfig> pack;
    std::unique_ptr<Protection> protection;
    std::unique_ptr<WriteJobs> jobs;
    bool profileApplying = false;
    int resetsExpected = 0;
    int resetsCleared = 0;

    static PackProfile::PackConfig aPack() { return {1, 100000, 16, 1}; }

private slots:
    void initTestCase() { qRegisterMetaType<ParamWriteJob::Kind>(); }

    void init() {
        f = std::make_unique<PartFixture>();
        pack = std::make_unique<PackConfig>(f->commands, f->log, PackConfig::Hooks{});
        protection = std::make_unique<Protection>(f->commands, f->log, *pack, Protection::Hooks{});
        profileApplying = false;
        resetsExpected = 0;
        resetsCleared = 0;
        jobs = std::make_unique<WriteJobs>(
            f->commands, f->log,
            WriteJobs::Hooks{[this]() -> PackConfig& { return *pack; },
                             [this]() -> Protection& { return *protection; },
                             [this] { return profileApplying; }, [this] { ++resetsExpected; },
                             [this] { ++resetsCleared; }});
    }
    void cleanup() {
        jobs.reset();
        protection.reset();
        pack.reset();
        f.reset();
    }

    // Nothing leaves where the link cannot carry it: the pack card says why, the log too, no progress
    // starts and no module reset is announced.
    void aWriteThatCannotLeaveSaysWhy() {
        f->link.carries = false;
        QVERIFY(!jobs->startPackWrite(aPack()));
        QVERIFY(f->link.sent.isEmpty());
        QCOMPARE(pack->packStatus(), QStringLiteral("写参数失败：") + f->commands.refusalText());
        QCOMPARE(f->eventTitles().value(0), pack->packStatus());
        QVERIFY(!jobs->progress().writing());
        QVERIFY(!jobs->running());
        QCOMPARE(resetsExpected, 0);
        QVERIFY(!jobs->startRestore());
        QVERIFY(f->link.sent.isEmpty());
    }

    // A write that left: its frame, its progress, the path held for it, the module's reset announced once.
    void aWriteThatLeftHoldsThePath() {
        QVERIFY(jobs->busyText().isEmpty());
        QVERIFY(jobs->startPackWrite(aPack()));
        QCOMPARE(f->link.sent.value(0), BmsFrame::packWrite(1, 100000, 16, 1));
        QCOMPARE(resetsExpected, 1);
        QVERIFY(jobs->running());
        QVERIFY(jobs->progress().writing());
        QCOMPARE(jobs->progress().progress(), 20);
        QCOMPARE(pack->packStatus(), QStringLiteral("已下发（0x20），等待模块回读核对…"));
        QCOMPARE(jobs->busyText(), QStringLiteral("另一项参数写入尚未结束，请等待其结果"));
        QCOMPARE(jobs->current()->timing().answerLimitMs, ParamWriteJob::kAnswerLimitMs);
    }

    // A profile write holds the path as a write does.
    void aProfileWriteHoldsThePath() {
        profileApplying = true;
        QCOMPARE(jobs->busyText(), QStringLiteral("配置文件正在写入，请等待其结果"));
    }

    // The module's refusal and a lost link end the write with what happened, and the owner hears of it.
    void endings_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<int>("cleared");
        QTest::newRow("refused") << "refused"
                                 << "refused" << false << 1;
        QTest::newRow("link lost") << "lost"
                                   << "cancelled" << true << 0;
        QTest::newRow("link replaced") << "replaced"
                                       << "cancelled" << true << 0;
    }
    void endings() {
        QFETCH(QString, how);
        QFETCH(QString, outcome);
        QFETCH(bool, cancelled);
        QFETCH(int, cleared);
        QSignalSpy ended(jobs.get(), &WriteJobs::ended);
        jobs->setAnswerLimit(1234);
        QVERIFY(jobs->startProtWrite(ProtectionRules::FormValues{}));
        QCOMPARE(jobs->current()->timing().answerLimitMs, 1234);
        if (how == QLatin1String("refused")) jobs->onStatusReply(BmsFrame::Cmd::ProtWrite, 0x03);
        if (how == QLatin1String("lost")) jobs->linkLost();
        if (how == QLatin1String("replaced")) f->commands.setLink(nullptr);
        QVERIFY(!jobs->running());
        QVERIFY(!jobs->progress().writing());
        QCOMPARE(jobs->progress().outcome(), outcome);
        QCOMPARE(resetsCleared, cleared);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.at(0).at(0).value<ParamWriteJob::Kind>(), ParamWriteJob::Kind::Protection);
        QCOMPARE(ended.at(0).at(1).toBool(), false);
        QCOMPARE(ended.at(0).at(2).toBool(), cancelled);
        if (cancelled) {
            QCOMPARE(protection->protStatus(), ended.at(0).at(3).toString());
            QCOMPARE(ended.at(0).at(3).toString(),
                     QStringLiteral("写入中断：连接已断开，结果未知，请重新连接后读取核对"));
            QCOMPARE(f->eventTitles().value(0),
                     QStringLiteral("保护参数写入中断：连接已断开，结果未知，请重新连接后读取核对"));
        } else {
            // Told already, in the module's own words, where its status reply is handled: the protection's
            // status and the log are left to that.
            QVERIFY(ended.at(0).at(3).toString().startsWith(QStringLiteral("模块拒绝：")));
            QVERIFY(protection->protStatus().isEmpty());
            QVERIFY(!f->eventTitles().join(QLatin1Char('\n')).contains(QStringLiteral("模块拒绝")));
        }
        QVERIFY(jobs->busyText().isEmpty());
    }

    // A report is a write's read-back only for the write that waits on that report.
    void reportsGoToTheWriteThatWaits() {
        BmsFrame::PackReport report;
        QVERIFY(!jobs->takePackReport(report));
        QVERIFY(jobs->startProtWrite(ProtectionRules::FormValues{}));
        QVERIFY(!jobs->takePackReport(report));  // a protection write waits for thresholds
        QVERIFY(jobs->takeProtReport(protection->values()));
    }
};

QTEST_GUILESS_MAIN(TstWriteJobs)
#include "tst_writejobs.moc"
