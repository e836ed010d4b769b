// SPDX-License-Identifier: MIT
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>
#include <iterator>
#include <limits>
#include <memory>

#include "ModelTestSupport.h"

namespace {

// The capture group is declared in a block of its own ahead of the others.
// paramProfileLoaded is no group: it tells the forms to take a loaded profile's values.
const char* const kGroupSignals[] = {
    "captureChanged", "paramProfileChanged",  "paramProfileLoaded", "moduleRecordApplied",
    "liveChanged",    "srcChanged",           "alarmsChanged",      "alarmRaised",
    "statsChanged",   "metaChanged",          "packChanged",        "protChanged",
    "eventsChanged",  "writeProgressChanged", "cellSeriesChanged",  "recChanged",
    "exportChanged",  "healthChanged",
};

// A value of the property's type that differs from `current`.
QVariant differentValue(const QVariant& current) {
    switch (current.typeId()) {
        case QMetaType::Double:
            return current.toDouble() + 1.5;
        case QMetaType::Int:
            return current.toInt() + 1;
        case QMetaType::Bool:
            return !current.toBool();
        case QMetaType::QString:
            return current.toString() + QStringLiteral("x");
        case QMetaType::QVariantList: {
            QVariantList list = current.toList();
            list.append(QVariantMap{{QStringLiteral("title"), QStringLiteral("x")}});
            return list;
        }
        default:
            if (current.metaType() == QMetaType::fromType<QList<double>>()) {
                QList<double> list = current.value<QList<double>>();
                list.append(1.25);
                return QVariant::fromValue(list);
            }
            return {};
    }
}

}  // namespace

class TstModelSurface : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<BmsModel> m_model;

    BmsModel& model() { return *m_model; }

    QStringList eventTitles() const {
        QStringList titles;
        for (const QVariant& e : m_model->events()) titles.append(e.toMap().value("title").toString());
        return titles;
    }

private slots:
    void initTestCase() { QVERIFY(ModelTest::storeIsInScratchHome()); }

    void init() {
        ModelTest::clearStore();
        ModelTest::prepareEmptyRecordFile();
        m_clock = std::make_unique<ManualClock>(ModelTest::startMs());
        m_model = std::make_unique<BmsModel>(m_clock.get(), ModelTest::steadyUniform());
    }

    void cleanup() { m_model.reset(); }

    // ---- Declared surface
    // ------------------------------------------------------------------------------------

    void groupSignalsInOrder() {
        const QMetaObject* meta = model().metaObject();
        QStringList signalNames;
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                signalNames.append(meta->method(i).name());
        }
        QStringList expected;
        for (const char* name : kGroupSignals) expected.append(QString::fromLatin1(name));
        QCOMPARE(signalNames, expected);
    }

    void propertyGroups_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("group");
        const auto row = [](const char* name, const char* type, bool writable, const char* group) {
            QTest::newRow(name) << name << type << writable << group;
        };
        for (const char* name : {"soc",  "soh",     "fcc",      "kwh",      "voltage",  "current", "power",
                                 "temp", "tempMax", "remAh",    "eta",      "cMax",     "cMin",    "packSum",
                                 "dV",   "avgV",    "peakVmax", "peakVmin", "peakPmax", "peakTmax"})
            row(name, "double", true, "liveChanged");
        for (const char* name :
             {"cycles", "iMax", "iMin", "cellCount", "balanceCount", "alarm", "ctrlMode", "historyVersion"})
            row(name, "int", true, "liveChanged");
        for (const char* name : {"cyclesReported", "noData", "chgMos", "disMos", "gcd", "balancing",
                                 "workReported", "chgCmd", "disCmd", "gcdCmd", "balCmd"})
            row(name, "bool", true, "liveChanged");
        for (const char* name :
             {"mode", "alarmText", "peakVmaxT", "peakVminT", "peakPmaxT", "peakTmaxT", "ctrlStatus"})
            row(name, "QString", true, "liveChanged");
        for (const char* name : {"cells", "histV", "histA", "histT", "histP", "histTime"})
            row(name, "QList<double>", true, "liveChanged");

        for (const char* name : {"capAh", "devCapAh"}) row(name, "double", true, "metaChanged");
        for (const char* name : {"profileUid", "deviceAlias", "devModel", "devSn", "devFw"})
            row(name, "QString", true, "metaChanged");
        for (const char* name : {"devCells", "sampleSec"}) row(name, "int", true, "metaChanged");
        for (const char* name : {"pushEnabled", "silentEnabled"}) row(name, "bool", true, "metaChanged");
        // The broker settings change only through their invokables, which also store them.
        for (const char* name : {"mqttHost", "mqttTopic", "mqttUser"})
            row(name, "QString", false, "metaChanged");
        row("mqttPort", "int", false, "metaChanged");
        for (const char* name : {"mqttTls", "mqttPasswordSet", "mqttPasswordPersistent"})
            row(name, "bool", false, "metaChanged");

        row("srcMode", "QString", true, "srcChanged");
        row("serialPort", "QString", false, "srcChanged");
        row("commStatus", "QString", true, "srcChanged");
        row("linkState", "QString", false, "srcChanged");
        row("stale", "bool", false, "srcChanged");
        row("staleSince", "QString", false, "srcChanged");
        row("canCommand", "bool", false, "srcChanged");
        row("linkDown", "bool", false, "srcChanged");
        for (const char* name : {"downSince", "downReason", "downKind", "commDetail"})
            row(name, "QString", false, "srcChanged");
        row("demonstrating", "bool", false, "srcChanged");
        row("diagnostics", "QVariantList", false, "eventsChanged");
        row("protThresholds", "QVariantMap", false, "protChanged");
        row("linkHealth", "QVariantMap", false, "healthChanged");
        row("alarms", "QVariantList", true, "alarmsChanged");
        row("alarmCount", "int", false, "alarmsChanged");
        row("archived", "int", true, "statsChanged");
        row("storageBackend", "QString", true, "statsChanged");
        row("events", "QVariantList", true, "eventsChanged");

        for (const char* name :
             {"packChemType", "packCapMah", "packSeries", "packParallel", "packIdentified"})
            row(name, "int", true, "packChanged");
        row("packChemLabel", "QString", false, "packChanged");
        for (const char* name : {"packCfgDone", "packReported"}) row(name, "bool", true, "packChanged");
        row("packStatus", "QString", false, "packChanged");

        row("protStatus", "QString", true, "protChanged");
        row("protReported", "bool", true, "protChanged");
        row("protBackupAvail", "bool", true, "protChanged");
        row("protSource", "int", true, "protChanged");

        row("writing", "bool", true, "writeProgressChanged");
        row("writeProgress", "int", true, "writeProgressChanged");
        row("writeStage", "QString", true, "writeProgressChanged");
        row("writeOutcome", "QString", false, "writeProgressChanged");

        row("capturing", "bool", false, "captureChanged");
        row("captureInfo", "QVariantMap", false, "captureChanged");
        row("replayFile", "QString", false, "captureChanged");
        row("replaySpeed", "int", false, "captureChanged");

        row("paramProfileStatus", "QString", false, "paramProfileChanged");
        for (const char* name : {"paramProfilePending", "paramProfileApplying", "paramProfileComparable"})
            row(name, "bool", false, "paramProfileChanged");
        for (const char* name : {"paramProfileInfo", "paramProfileForm"})
            row(name, "QVariantMap", false, "paramProfileChanged");
        row("paramProfileDiff", "QVariantList", false, "paramProfileChanged");

        row("cellSeries", "QVariantList", true, "cellSeriesChanged");
        row("recordCount", "int", true, "recChanged");
        row("exportInfo", "QString", true, "exportChanged");
    }
    void propertyGroups() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(bool, writable);
        QFETCH(QString, group);
        const QMetaObject* meta = model().metaObject();
        const int index = meta->indexOfProperty(qPrintable(name));
        QVERIFY2(index >= 0, "property not declared");
        const QMetaProperty property = meta->property(index);
        QCOMPARE(QString::fromLatin1(property.typeName()), type);
        QCOMPARE(property.isWritable(), writable);
        QVERIFY(property.hasNotifySignal());
        QCOMPARE(QString::fromLatin1(property.notifySignal().name()), group);
    }

    void everyPropertyIsListed() {
        const QMetaObject* meta = model().metaObject();
        // 52 live, 11 meta, 7 broker settings, 3 source, 10 link state, 1 link health, 2 alarms, 2 stats,
        // 2 events, 9 pack, 5 protection, 4 write progress, 1 cell series, 1 record count, 1 export,
        // 4 capture and replay, 7 parameter profiles, 4 constants (the gateway's object among them).
        QCOMPARE(meta->propertyCount() - meta->propertyOffset(), 126);
        const QMetaProperty gateway = meta->property(meta->indexOfProperty("gateway"));
        QVERIFY(gateway.isConstant());
        QVERIFY(gateway.read(&model()).value<GatewayControl*>() != nullptr);
    }

    void writingPlainProperties_data() {
        QTest::addColumn<QString>("name");
        const QMetaObject* meta = &BmsModel::staticMetaObject;
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty p = meta->property(i);
            if (!p.isWritable() || QByteArray(p.name()) == "srcMode") continue;
            QTest::newRow(p.name()) << QString::fromLatin1(p.name());
        }
    }
    void writingPlainProperties() {
        QFETCH(QString, name);
        const QMetaObject* meta = model().metaObject();
        const QMetaProperty property = meta->property(meta->indexOfProperty(qPrintable(name)));
        const QVariant before = property.read(&model());
        const QVariant after = differentValue(before);
        QVERIFY2(after.isValid(), "no differing value for this type");

        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const char* signal : kGroupSignals) {
            const QMetaMethod method =
                meta->method(meta->indexOfSignal(qPrintable(QString("%1()").arg(signal))));
            spies.push_back(std::make_unique<QSignalSpy>(&model(), method));
        }
        const auto counts = [&spies] {
            QList<int> c;
            for (const auto& spy : spies) c.append(int(spy->count()));
            return c;
        };

        QVERIFY(property.write(&model(), before));
        constexpr int groups = int(std::size(kGroupSignals));
        QCOMPARE(counts(), QList<int>(groups, 0));  // the same value: nothing

        QVERIFY(property.write(&model(), after));
        QCOMPARE(property.read(&model()), after);
        QList<int> expected(groups, 0);
        for (int i = 0; i < groups; ++i) {
            if (property.notifySignal().name() == kGroupSignals[i]) expected[i] = 1;
        }
        QCOMPARE(counts(), expected);  // exactly once, on the group signal only
    }

    void writingNotANumberAlwaysSignals() {
        QSignalSpy live(&model(), &BmsModel::liveChanged);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        model().setProperty("voltage", nan);
        model().setProperty("voltage", nan);
        QCOMPARE(live.count(), 2);
    }

    void writingAlarmsKeepsTheCountInStep() {
        QSignalSpy alarms(&model(), &BmsModel::alarmsChanged);
        QVariantList list;
        for (int i = 0; i < 5; ++i)
            list.append(AlarmList::makeEntry("info", "", QString::number(i), "", "00:00"));
        model().setProperty("alarms", list);
        QCOMPARE(model().alarmCount(), 5);
        QCOMPARE(model().property("alarmCount").toInt(), 5);
        QCOMPARE(alarms.count(), 1);
        model().setProperty("alarms", QVariantList{});
        QCOMPARE(model().alarmCount(), 0);
    }

    void writingTheSameSourceDoesNothing() {
        QSignalSpy src(&model(), &BmsModel::srcChanged);
        model().setProperty("srcMode", QStringLiteral("sim"));
        QCOMPARE(src.count(), 0);
        QCOMPARE(model().srcMode(), QStringLiteral("sim"));
    }

    // A source switch puts the cell count the device profile assumes back to 32; a binding on it must
    // hear about that like about every other meta change.
    void sourceSwitchResetsTheCellCountAndSaysSo() {
        QVERIFY(m_model->setProperty("devCells", 16));
        QSignalSpy meta(m_model.get(), &BmsModel::metaChanged);
        m_model->setSrcMode(QStringLiteral("ble"));
        QCOMPARE(m_model->devCells(), 32);
        QVERIFY(meta.count() >= 1);
    }

    void constants() {
        const QMetaObject* meta = model().metaObject();
        for (const char* name : {"appVersion", "protoDesc"}) {
            const QMetaProperty p = meta->property(meta->indexOfProperty(name));
            QVERIFY(p.isConstant());
            QVERIFY(!p.isWritable());
            QVERIFY(!p.hasNotifySignal());
        }
        QCOMPARE(model().property("appVersion").toString(), QStringLiteral("2.7.3"));
        QCOMPARE(model().property("protoDesc").toString(), QStringLiteral("v2.1（0x0201）"));
    }

    void valuesNeitherSettingsNorWarmUpTouch() {
        QCOMPARE(model().devModel(), QStringLiteral("KS-32S96V Pro"));
        QCOMPARE(model().devSn(), QStringLiteral("SN20260601001"));
        QCOMPARE(model().devFw(), QStringLiteral("v1.0.2"));
        QCOMPARE(model().devCells(), 32);
        QCOMPARE(model().storageBackend(), QStringLiteral("本地存储（云端待开通）"));
        QCOMPARE(model().srcMode(), QStringLiteral("sim"));
        QCOMPARE(model().commStatus(), QStringLiteral("模拟数据"));
        QVERIFY(model().events().isEmpty());
        QCOMPARE(model().packParallel(), 1);
        QCOMPARE(model().packChemType(), 0);
        QVERIFY(!model().packReported());
        QVERIFY(!model().protReported());
        QCOMPARE(model().protSource(), 0);
        QVERIFY(!model().writing());
        QCOMPARE(model().writeProgress(), 0);
        QCOMPARE(model().recordCount(), 0);
        QCOMPARE(model().recordCap(), 65535);
        QVERIFY(model().exportInfo().isEmpty());
        QCOMPARE(model().ctrlMode(), 0);
        QVERIFY(model().ctrlStatus().isEmpty());
    }

    void simulationReportsASettledModule() {
        QVERIFY(model().chgMos());
        QVERIFY(model().disMos());
        QVERIFY(!model().gcd());
        QVERIFY(!model().balancing());
        QVERIFY(model().workReported());
        QVERIFY(model().cyclesReported());
        QCOMPARE(model().cycles(), 126);
        QCOMPARE(model().alarm(), 0);
        QCOMPARE(model().mode(), QStringLiteral("dis"));
        QCOMPARE(model().soh(), 98.2);
        // Forty discharging ticks at 12 A out of 78.6 Ah move the charge down a little (0.34 %), and the
        // temperature up towards 28.8 °C, although each tick alone moves less than the shown tenth.
        QCOMPARE(model().soc(), 76.1);
        QCOMPARE(model().temp(), 28.7);
        QVERIFY(model().kwh() > 1.86);
    }

    void tickSimAppliesOneRecord() {
        model().setProperty("chgMos", false);
        model().setProperty("alarm", 5);
        QSignalSpy live(&model(), &BmsModel::liveChanged);
        const int archived = model().archived();
        model().tickSim();
        QCOMPARE(live.count(), 1);
        QVERIFY(model().chgMos());
        QCOMPARE(model().alarm(), 0);
        QCOMPARE(model().archived(), archived);  // a demonstration is never archived
        QCOMPARE(model().cells().size(), 32);
        QCOMPARE(model().capAh(), 80.0);
    }

    // ---- Pack label and not-yet-available operations
    // -------------------------------------------------------------

    void packChemLabel_data() {
        QTest::addColumn<bool>("reported");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("label");
        QTest::newRow("not reported") << false << 3 << "—";
        QTest::newRow("lithium iron phosphate") << true << 3 << "C-3.2V磷酸铁锂";
        QTest::newRow("first") << true << 1 << "A-3.7V钴酸锂";
        QTest::newRow("last") << true << 10 << "K-1.2V镍氢";
        QTest::newRow("unknown") << true << 11 << "未知(11)";
        QTest::newRow("zero") << true << 0 << "未知(0)";
    }
    void packChemLabel() {
        QFETCH(bool, reported);
        QFETCH(int, type);
        QFETCH(QString, label);
        model().setProperty("packChemType", type);
        model().setProperty("packReported", reported);
        QCOMPARE(model().packChemLabel(), label);
    }

    void chemOptions() {
        const QStringList options = model().chemOptions();
        QCOMPARE(options.size(), 10);
        QCOMPARE(options.front(), QStringLiteral("A-3.7V钴酸锂"));
        QCOMPARE(options.at(2), QStringLiteral("C-3.2V磷酸铁锂"));
        QCOMPARE(options.back(), QStringLiteral("K-1.2V镍氢"));
    }

    // In the simulation there is no module: every operation that needs one refuses in its own words,
    // sends nothing and starts no write indicator. Only the mode can be switched.
    void operationsNeedingAModuleRefuseInTheSimulation() {
        QList<QByteArray> sent;
        model().setFrameObserver([&sent](const QByteArray& frame) { sent << frame; });
        const auto lastEvent = [this] { return ModelTest::eventTitles(model()).value(0); };

        QVERIFY(!model().writePackConfig(3, 37000, 16, 1));
        QCOMPARE(lastEvent(), QStringLiteral("写参数失败：模拟数据源下无模块可写"));
        model().queryPackConfig();
        QCOMPARE(lastEvent(), QStringLiteral("电芯组参数需连接模块后读取（当前为模拟数据）"));
        model().readProt();
        QCOMPARE(model().protStatus(), QStringLiteral("模拟数据源下无模块可读"));
        QVariantMap valid = model().protValues();
        valid.insert(QStringLiteral("capMah"), 37000);
        QVERIFY(!model().writeProt(valid));
        QCOMPARE(model().protStatus(), QStringLiteral("模拟数据源下无模块可写"));
        QVERIFY(!model().restoreProt());
        QCOMPARE(model().protStatus(), QStringLiteral("模拟数据源下无模块可恢复"));
        QVERIFY(!model().setOutput(0, true));
        QCOMPARE(lastEvent(), QStringLiteral("当前为自主模式，请先点「人工」再控制"));
        QVERIFY(model().setControlMode(true));
        QCOMPARE(model().ctrlMode(), 1);
        QVERIFY(!model().setOutput(0, true));
        QCOMPARE(lastEvent(), QStringLiteral("运行控制需连接模块后使用（当前为模拟数据）"));
        QVERIFY(model().setControlMode(false));
        QCOMPARE(model().ctrlStatus(), QStringLiteral("已切到自主：模拟源无模块可交还"));
        QVERIFY(!model().writing());
        QVERIFY(sent.isEmpty());
        QCOMPARE(model().srcMode(), QStringLiteral("sim"));
    }

    void invokablesAreDeclared_data() {
        QTest::addColumn<QByteArray>("signature");
        for (const char* s : {"tickSim()",
                              "applyLive(BmsFrame::Live)",
                              "history(QString)",
                              "archivedSeries(QString)",
                              "serialPorts()",
                              "setSerialPort(QString)",
                              "sampleCount()",
                              "clearAlarms()",
                              "clearHistory()",
                              "saveAlias(QString)",
                              "setSampleInterval(int)",
                              "setPushEnabled(bool)",
                              "setSilentEnabled(bool)",
                              "setDevCapAh(double)",
                              "queryPackConfig()",
                              "writePackConfig(int,int,int,int)",
                              "chemOptions()",
                              "protFields()",
                              "protValues()",
                              "readProt()",
                              "writeProt(QVariantMap)",
                              "restoreProt()",
                              "setOutput(int,bool)",
                              "setControlMode(bool)",
                              "copyText(QString)",
                              "exportCsv()",
                              "setCellChartActive(bool)",
                              "recordCap()",
                              "setSrcMode(QString)"})
            QTest::newRow(s) << QByteArray(s);
    }
    void invokablesAreDeclared() {
        QFETCH(QByteArray, signature);
        const int index = BmsModel::staticMetaObject.indexOfMethod(signature.constData());
        QVERIFY2(index >= 0, signature.constData());
        QVERIFY(BmsModel::staticMetaObject.method(index).methodType() != QMetaMethod::Signal);
    }

    void copyTextWithoutAClipboardDoesNothing() {
        // This suite runs without a GUI application, so there is no clipboard to reach.
        model().copyText(QStringLiteral("SN20260601001"));
        QVERIFY(true);
    }

    // ---- Status text and event log
    // ------------------------------------------------------------------------------------

    void eventLevels_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("level");
        QTest::newRow("connected") << "已连接"
                                   << "ok";
        QTest::newRow("connected, more") << "已连接（BLE）"
                                         << "ok";
        QTest::newRow("not connected") << "未连接"
                                       << "warn";
        QTest::newRow("drop") << "BLE 连接断开（设备复位中）"
                              << "warn";
        QTest::newRow("closed") << "串口已关闭"
                                << "warn";
        QTest::newRow("connecting") << "连接 MQTT…"
                                    << "info";
        QTest::newRow("connected not at start") << "设备已连接"
                                                << "info";
    }
    void eventLevels() {
        QFETCH(QString, text);
        QFETCH(QString, level);
        m_clock->advanceMs(90 * 60 * 1000);
        QSignalSpy events(&model(), &BmsModel::eventsChanged);
        model().logEvent(text);
        QCOMPARE(events.count(), 1);
        const QVariantMap event = model().events().front().toMap();
        QCOMPARE(event.size(), 4);
        QCOMPARE(event.value("level").toString(), level);
        QCOMPARE(event.value("title").toString(), text);
        QCOMPARE(event.value("desc").toString(), QStringLiteral("通讯方式：模拟数据（内置演示）"));
        QCOMPARE(event.value("time").toString(), Clock::hhmm(ModelTest::startMs() + 90 * 60 * 1000));
    }

    void eventLogKeepsFiftyNewestFirst() {
        for (int i = 1; i <= 51; ++i) model().logEvent(QString::number(i));
        const QStringList titles = eventTitles();
        QCOMPARE(titles.size(), 50);
        QCOMPARE(titles.front(), QStringLiteral("51"));
        QCOMPARE(titles.back(), QStringLiteral("2"));
    }

    void statusTextIsLoggedWhenItChanges() {
        QSignalSpy src(&model(), &BmsModel::srcChanged);
        model().setCommStatus(QStringLiteral("A"));
        model().setCommStatus(QStringLiteral("A"));
        QCOMPARE(eventTitles(), QStringList{"A"});
        QCOMPARE(src.count(), 1);
        model().setCommStatus(QStringLiteral("B"));
        model().setCommStatus(QStringLiteral("A"));
        QCOMPARE(eventTitles(), (QStringList{"A", "B", "A"}));
        QCOMPARE(model().commStatus(), QStringLiteral("A"));
        QCOMPARE(src.count(), 3);
    }

    void statusTextSetDirectlyIsStillLoggedOnce() {
        // The status shown and the status last logged are tracked apart: a text written straight into
        // commStatus (as the simulation restart does) is still logged the first time a link reports it.
        model().setProperty("commStatus", QStringLiteral("已连接"));
        QSignalSpy src(&model(), &BmsModel::srcChanged);
        model().setCommStatus(QStringLiteral("已连接"));
        QCOMPARE(src.count(), 0);
        QCOMPARE(eventTitles(), QStringList{"已连接"});
    }
};

QTEST_GUILESS_MAIN(TstModelSurface)
#include "tst_modelsurface.moc"
