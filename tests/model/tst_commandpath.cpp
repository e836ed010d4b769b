// SPDX-License-Identifier: MIT
// Every command the window can give, in every state a source can be in: sent where a module can take it,
// refused at the call everywhere else, with the reason where the user acted and in the log, and with no
// indicator, read-back or expected module reset started for a frame that never left.
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "ModelTestSupport.h"
#include "ProtectionRules.h"
#include "ScriptedLink.h"

namespace {

// Only SerialOpen and BleUp can carry a command. The other six must refuse it, for three different
// reasons: simulation, read-only source, or no connection.
enum class State { Sim, Mqtt, Replay, SerialNoPort, SerialClosed, BleDown, SerialOpen, BleUp };
// One value for each command call on the model, so a single data-driven test can cross all of them
// with all states.
enum class Entry { WritePack, WriteProt, Restore, ReadProt, QueryPack, SetOutput, HandBack };

// Values that pass the model's own checks, so a refused threshold write can only be due to the
// state of the source.
QVariantMap validThresholds() { return ProtectionRules::toMap(ProtectionRules::libraryDefaults(3, 1000)); }

}  // namespace

// Needed so that the enums can be stored in test data columns and fetched again.
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(Entry)

class TstCommandPath : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> clock;
    // The model keeps a raw pointer to the clock. Declared after it, the model is destroyed first.
    std::unique_ptr<BmsModel> model;
    // Set by the link factory and cleared by itself when the model deletes the link. It may be
    // null, so code shared by all states has to test it.
    QPointer<ScriptedLink> link;

    // The newest event comes first; with no events the result is an empty string.
    QString newest() const { return ModelTest::eventTitles(*model).value(0); }

    void enter(State state) {
        switch (state) {
            case State::Sim:
                break;
            case State::Mqtt:
                model->link()->setSrcMode(QStringLiteral("mqtt"));
                // The broker link is made once the password has been looked up.
                QTRY_VERIFY(link);
                break;
            case State::Replay:
                model->capture()->setReplayFile(QStringLiteral("/nonexistent/recorded.kbcap"));
                model->link()->setSrcMode(QStringLiteral("replay"));
                break;
            case State::SerialNoPort:
                model->link()->setSrcMode(QStringLiteral("serial"));
                break;
            case State::SerialClosed:
            case State::SerialOpen:
                model->link()->setSerialPort(QStringLiteral("/dev/ttyTEST"));
                model->link()->setSrcMode(QStringLiteral("serial"));
                link->carries = state == State::SerialOpen;
                break;
            case State::BleDown:
            case State::BleUp:
                model->link()->setSrcMode(QStringLiteral("ble"));
                link->carries = state == State::BleUp;
                if (state == State::BleUp) link->deliverFrame(ModelTest::compactLiveFrame());
                break;
        }
        // Manual mode is only the window's state: any source may enter it.
        if (model->runControl()->ctrlMode() != 1) QVERIFY(model->runControl()->setControlMode(true));
        if (link) link->sent.clear();
    }

    bool call(Entry entry) {
        switch (entry) {
            case Entry::WritePack:
                return model->packConfig()->writePackConfig(3, 37000, 16, 1);
            case Entry::WriteProt:
                return model->protection()->writeProt(validThresholds());
            case Entry::Restore:
                return model->protection()->restoreProt();
            case Entry::ReadProt:
                model->protection()->readProt();
                return !model->protection()->protStatus().startsWith(QStringLiteral("未读取")) &&
                       !model->protection()->protStatus().startsWith(QStringLiteral("模拟"));
            case Entry::QueryPack: {
                const QString before = newest();
                model->packConfig()->queryPackConfig();
                return newest() == QStringLiteral("读取电芯组基础参数（0x21）");
            }
            case Entry::SetOutput:
                return model->runControl()->setOutput(0, false);
            case Entry::HandBack:
                return model->runControl()->setControlMode(false);
        }
        return false;
    }

    // The frame each command sends first, and the line it logs when it was sent.
    static QByteArray firstFrame(Entry entry) {
        switch (entry) {
            case Entry::WritePack:
                return BmsFrame::packWrite(3, 37000, 16, 1);
            case Entry::WriteProt:
                return BmsFrame::protWrite(ProtectionRules::libraryDefaults(3, 1000));
            case Entry::Restore:
                return BmsFrame::protRestore();
            case Entry::ReadProt:
                return BmsFrame::protQuery();
            case Entry::QueryPack:
                return BmsFrame::packQuery();
            case Entry::SetOutput:
                return BmsFrame::controlFrame(BmsFrame::Action::ChgOff);
            case Entry::HandBack:
                return BmsFrame::controlFrame(BmsFrame::Action::BalanceAuto);
        }
        return {};
    }
    static QString sentLine(Entry entry) {
        switch (entry) {
            case Entry::WritePack:
                return QStringLiteral("下发基础参数（0x20）：C-3.2V磷酸铁锂 · 37000 mAh · 16S1P");
            case Entry::WriteProt:
                return QStringLiteral("已下发（0x23），模块备份旧版→落盘→重刷 AFE，约 1 秒后重启…");
            case Entry::Restore:
                return QStringLiteral("已发恢复指令（0x25），设备回放上一版并重启…");
            case Entry::ReadProt:
                return {};  // a read logs nothing; its status says it was asked
            case Entry::QueryPack:
                return QStringLiteral("读取电芯组基础参数（0x21）");
            case Entry::SetOutput:
                return QStringLiteral(
                    "运行控制：充电管 → 关，命令已下发，等待 0x80 应答与 0x15 回读"
                    "（0x14 动作 0x01，待 0x80/0x15 确认）");
            case Entry::HandBack:
                return QStringLiteral(
                    "已切到自主：均衡交还芯片（0x0D），撤销 MOS 人工禁止（0x02/0x04）"
                    "；GCD 无交还动作码，保持当前状态");
        }
        return {};
    }

    // What the user sees where the command was given.
    QString shownFor(Entry entry) const {
        switch (entry) {
            case Entry::WritePack:
            case Entry::QueryPack:
                return model->packConfig()->packStatus() + QLatin1Char('|') + newest();
            case Entry::WriteProt:
            case Entry::Restore:
            case Entry::ReadProt:
                return model->protection()->protStatus();
            case Entry::SetOutput:
            case Entry::HandBack:
                return model->runControl()->ctrlStatus() + QLatin1Char('|') + newest();
        }
        return {};
    }

private slots:
    void init() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        clock = std::make_unique<ManualClock>(ModelTest::startMs());
        model = std::make_unique<BmsModel>(clock.get(), ModelTest::steadyUniform());
        LinkFactory factory = scriptedLinks(link);
        factory.replay = [this](const QString&, int, QObject* parent) -> Link* {
            auto* replay = new ScriptedLink(true, parent);
            replay->carries = false;
            replay->listenOnly = true;
            link = replay;
            return replay;
        };
        model->session()->setLinkFactory(factory);
    }
    void cleanup() { model.reset(); }

    void everyEntryInEveryState_data() {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("shown");  // a fragment of what the user is told on a refusal

        const QList<std::pair<Entry, const char*>> entries{
            {Entry::WritePack, "write pack"}, {Entry::WriteProt, "write thresholds"},
            {Entry::Restore, "restore"},      {Entry::ReadProt, "read thresholds"},
            {Entry::QueryPack, "read pack"},  {Entry::SetOutput, "charge off"},
            {Entry::HandBack, "hand back"},
        };
        const QList<std::pair<State, const char*>> states{
            {State::Sim, "simulation"},
            {State::Mqtt, "mqtt"},
            {State::Replay, "replay"},
            {State::SerialNoPort, "serial without port"},
            {State::SerialClosed, "serial closed"},
            {State::BleDown, "ble disconnected"},
            {State::SerialOpen, "serial open"},
            {State::BleUp, "ble up"},
        };
        for (const auto& [entry, entryName] : entries) {
            for (const auto& [state, stateName] : states) {
                QString shown;
                bool sent = state == State::SerialOpen || state == State::BleUp;
                if (state == State::Sim) {
                    // The simulation's own texts; handing back there is allowed and sends nothing.
                    shown = entry == Entry::HandBack ? QString() : QStringLiteral("模拟");
                } else if (state == State::Mqtt || state == State::Replay) {
                    shown = QStringLiteral("当前数据源只读，命令未下发");
                } else if (!sent) {
                    shown = QStringLiteral("未连接模块，命令未下发");
                }
                QTest::addRow("%s in %s", entryName, stateName) << entry << state << sent << shown;
            }
        }
    }
    void everyEntryInEveryState() {
        QFETCH(Entry, entry);
        QFETCH(State, state);
        QFETCH(bool, sent);
        QFETCH(QString, shown);
        enter(state);
        if (QTest::currentTestFailed()) return;
        const bool result = call(entry);
        const bool simHandBack = state == State::Sim && entry == Entry::HandBack;
        QCOMPARE(result, sent || simHandBack);
        const bool anyFrame = link && !link->sent.isEmpty();
        const bool isWrite =
            entry == Entry::WritePack || entry == Entry::WriteProt || entry == Entry::Restore;
        if (sent) {
            // The hand-back's first step leaves on the next turn of the event loop.
            if (entry == Entry::HandBack)
                QTRY_VERIFY(link && !link->sent.isEmpty());
            else
                QVERIFY(anyFrame);
            QCOMPARE(link->sent.first(), firstFrame(entry));
            const QString line = sentLine(entry);
            if (!line.isEmpty())
                QVERIFY2(ModelTest::eventTitles(*model).contains(line), qPrintable(newest()));
            QCOMPARE(model->writes()->writing(), isWrite);
            QCOMPARE(model->session()->bleRecovery().resetPending(), isWrite && state == State::BleUp);
            return;
        }
        QTest::qWait(20);  // nothing staged may leave later either
        QVERIFY(!link || link->sent.isEmpty());
        QVERIFY(!model->writes()->writing());
        QVERIFY(model->session()->writeJob() == nullptr);
        QVERIFY(!model->session()->bleRecovery().resetPending());
        QVERIFY2(shownFor(entry).contains(shown), qPrintable(shownFor(entry)));
        // Never a word of having sent it.
        QVERIFY2(!newest().contains(QStringLiteral("已下发")), qPrintable(newest()));
        QVERIFY2(newest().contains(shown), qPrintable(newest()));
    }
};

QTEST_MAIN(TstCommandPath)
#include "tst_commandpath.moc"
