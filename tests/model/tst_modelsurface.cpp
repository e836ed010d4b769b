// SPDX-License-Identifier: MIT
#include <QCoreApplication>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>
#include <iterator>
#include <limits>
#include <memory>

#include "ModelTestSupport.h"

namespace {

// The model declares no signal of its own: every group is a part's.
const QStringList kGroupSignals;

// The parts the window reaches through the model's constant object properties, with their signals in
// declaration order. paramProfileLoaded is no group: it tells the forms to take a loaded profile's values.
struct PartSignals {
    const char* part;
    QStringList signalNames;
};
const PartSignals kPartSignals[] = {
    {"log", {"eventsChanged"}},
    {"device", {"metaChanged", "capacityChosen"}},
    {"pack", {"liveChanged"}},
    {"run", {"liveChanged"}},
    {"packConfig", {"packChanged"}},
    {"protection", {"protChanged"}},
    {"writes", {"writeProgressChanged"}},
    {"alarmCenter", {"alarmsChanged", "alarmRaised"}},
    {"capture", {"captureChanged", "replayFileChosen", "replaySpeedChosen"}},
    {"records", {"statsChanged", "cellSeriesChanged", "recChanged", "exportChanged"}},
    {"link", {"srcChanged", "metaChanged", "healthChanged", "credentialsAnswered"}},
    {"profiles", {"paramProfileChanged", "paramProfileLoaded"}},
};

// Every signal of `object`'s own class, in declaration order.
QStringList ownSignals(const QObject& object) {
    const QMetaObject* meta = object.metaObject();
    QStringList names;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Signal) names.append(meta->method(i).name());
    }
    return names;
}

// A value of the property's type that differs from `current`.
QVariant differentValue(const QVariant& current) {
    // Chooses the change by the stored type, because writingPlainProperties holds nothing but a
    // QVariant and has to write back a value of the property's own type.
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
            // One more entry changes the length, so the lists differ whatever the entry holds. The
            // same map therefore serves alarms, events and cellSeries alike.
            list.append(QVariantMap{{QStringLiteral("title"), QStringLiteral("x")}});
            return list;
        }
        default:
            // QList<double> has no enumerator in QMetaType, so no case label can name it. It is
            // recognised by comparing meta types instead; cells and the hist lists end up here.
            if (current.metaType() == QMetaType::fromType<QList<double>>()) {
                QList<double> list = current.value<QList<double>>();
                list.append(1.25);
                return QVariant::fromValue(list);
            }
            // An invalid QVariant means the type is not handled. writingPlainProperties turns that
            // into a failure with a message, so a writable property of a new type needs a branch
            // in this function.
            return {};
    }
}

}  // namespace

class TstModelSurface : public QObject {
    Q_OBJECT

private:
    // Declared ahead of the model, which receives a raw pointer to this clock. Members are
    // destroyed in reverse order, so the clock outlives the model.
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<BmsModel> m_model;

    // Valid only between init() and cleanup(). A _data function runs outside that span, while
    // m_model is null, and must not call it.
    BmsModel& model() { return *m_model; }

    QStringList eventTitles() const {
        QStringList titles;
        for (const QVariant& e : m_model->eventLog()->events())
            titles.append(e.toMap().value("title").toString());
        return titles;
    }

private slots:
    // When initTestCase() fails, Qt Test runs no test function and no init(). The store is
    // therefore not cleared unless this check has passed.
    void initTestCase() { QVERIFY(ModelTest::storeIsInScratchHome()); }

    // The store and the record file are put into a known state before the model is constructed, so
    // whatever the constructor reads from them is the same for each test.
    void init() {
        ModelTest::clearStore();
        ModelTest::prepareEmptyRecordFile();
        // Replacing the clock is possible because m_model is null here: cleanup() has destroyed
        // the previous model, which still pointed to the old clock.
        m_clock = std::make_unique<ManualClock>(ModelTest::startMs());
        m_model = std::make_unique<BmsModel>(m_clock.get(), ModelTest::steadyUniform());
    }

    // Qt Test also calls this after a failed test. Only the model is reset; the clock stays until
    // the next init() replaces it.
    void cleanup() { m_model.reset(); }

    // ---- Declared surface
    // ------------------------------------------------------------------------------------

    void groupSignalsInOrder() {
        QCOMPARE(ownSignals(model()), kGroupSignals);
        for (const PartSignals& part : kPartSignals) {
            const QObject* object = model().property(part.part).value<QObject*>();
            QVERIFY2(object, part.part);
            QCOMPARE(ownSignals(*object), part.signalNames);
        }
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
        row("paramProfileOutcome", "QString", false, "paramProfileChanged");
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
        const QMetaObject* meta = ModelTest::ownerOf(model(), qPrintable(name))->metaObject();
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
        // Each part is one constant object property of the model, its own properties beside it.
        int count = meta->propertyCount() - meta->propertyOffset();
        for (const PartSignals& part : kPartSignals) {
            const QMetaObject* partMeta = model().property(part.part).value<QObject*>()->metaObject();
            count += partMeta->propertyCount() - partMeta->propertyOffset();
        }
        QCOMPARE(count, 127 + int(std::size(kPartSignals)));
        const QMetaProperty gateway = meta->property(meta->indexOfProperty("gateway"));
        QVERIFY(gateway.isConstant());
        QVERIFY(gateway.read(&model()).value<GatewayControl*>() != nullptr);
    }

    void writingPlainProperties_data() {
        QTest::addColumn<QString>("name");
        ModelTest::clearStore();
        ManualClock clock(ModelTest::startMs());
        BmsModel probe(&clock, ModelTest::steadyUniform());
        QList<const QMetaObject*> metas{&BmsModel::staticMetaObject};
        for (const PartSignals& part : kPartSignals)
            metas.append(probe.property(part.part).value<QObject*>()->metaObject());
        for (const QMetaObject* meta : std::as_const(metas)) {
            for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
                const QMetaProperty p = meta->property(i);
                if (!p.isWritable() || QByteArray(p.name()) == "srcMode") continue;
                QTest::newRow(p.name()) << QString::fromLatin1(p.name());
            }
        }
    }
    void writingPlainProperties() {
        QFETCH(QString, name);
        QObject* owner = ModelTest::ownerOf(model(), qPrintable(name));
        const QMetaObject* meta = owner->metaObject();
        const QMetaProperty property = meta->property(meta->indexOfProperty(qPrintable(name)));
        const QVariant before = property.read(owner);
        const QVariant after = differentValue(before);
        QVERIFY2(after.isValid(), "no differing value for this type");

        // Every group signal of the model and of every part: exactly the property's own must fire.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        std::vector<QByteArray> spiedNames;
        QList<QObject*> objects{&model()};
        for (const PartSignals& part : kPartSignals)
            objects.append(model().property(part.part).value<QObject*>());
        for (QObject* object : std::as_const(objects)) {
            const QMetaObject* objectMeta = object->metaObject();
            for (int i = objectMeta->methodOffset(); i < objectMeta->methodCount(); ++i) {
                const QMetaMethod method = objectMeta->method(i);
                if (method.methodType() != QMetaMethod::Signal || method.parameterCount() != 0) continue;
                spies.push_back(std::make_unique<QSignalSpy>(object, method));
                spiedNames.push_back(object == owner ? method.name() : QByteArray());
            }
        }
        const auto counts = [&spies] {
            QList<int> c;
            for (const auto& spy : spies) c.append(int(spy->count()));
            return c;
        };

        QVERIFY(property.write(owner, before));
        const int groups = int(spies.size());
        QCOMPARE(counts(), QList<int>(groups, 0));  // the same value: nothing

        QVERIFY(property.write(owner, after));
        QCOMPARE(property.read(owner), after);
        QList<int> expected(groups, 0);
        for (int i = 0; i < groups; ++i) {
            if (property.notifySignal().name() == spiedNames[size_t(i)]) expected[i] = 1;
        }
        QCOMPARE(counts(), expected);  // exactly once, on the group signal only
    }

    void writingNotANumberAlwaysSignals() {
        QSignalSpy live(model().pack(), &LivePack::liveChanged);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        ModelTest::setModelProperty(model(), "voltage", nan);
        ModelTest::setModelProperty(model(), "voltage", nan);
        QCOMPARE(live.count(), 2);
    }

    void writingAlarmsKeepsTheCountInStep() {
        QSignalSpy alarms(model().alarmCenter(), &AlarmCenter::alarmsChanged);
        QVariantList list;
        for (int i = 0; i < 5; ++i)
            list.append(AlarmList::makeEntry("info", "", QString::number(i), "", "00:00"));
        ModelTest::setModelProperty(model(), "alarms", list);
        QCOMPARE(model().alarmCenter()->alarmCount(), 5);
        QCOMPARE(ModelTest::modelProperty(model(), "alarmCount").toInt(), 5);
        QCOMPARE(alarms.count(), 1);
        ModelTest::setModelProperty(model(), "alarms", QVariantList{});
        QCOMPARE(model().alarmCenter()->alarmCount(), 0);
    }

    void writingTheSameSourceDoesNothing() {
        QSignalSpy src(model().link(), &ModuleLink::srcChanged);
        ModelTest::setModelProperty(model(), "srcMode", QStringLiteral("sim"));
        QCOMPARE(src.count(), 0);
        QCOMPARE(model().link()->srcMode(), QStringLiteral("sim"));
    }

    // A source switch puts the cell count the device profile assumes back to 32; a binding on it must
    // hear about that like about every other meta change.
    void sourceSwitchResetsTheCellCountAndSaysSo() {
        QVERIFY(ModelTest::setModelProperty(*m_model, "devCells", 16));
        QSignalSpy meta(m_model->device(), &DevicePrefs::metaChanged);
        m_model->link()->setSrcMode(QStringLiteral("ble"));
        QCOMPARE(m_model->device()->devCells(), 32);
        QVERIFY(meta.count() >= 1);
    }

    void constants() {
        for (const char* name : {"appVersion", "protoDesc"}) {
            const QMetaObject* meta = ModelTest::ownerOf(model(), name)->metaObject();
            const QMetaProperty p = meta->property(meta->indexOfProperty(name));
            QVERIFY(p.isConstant());
            QVERIFY(!p.isWritable());
            QVERIFY(!p.hasNotifySignal());
        }
        QCOMPARE(ModelTest::modelProperty(model(), "appVersion").toString(), QStringLiteral("2.7.3"));
        QCOMPARE(ModelTest::modelProperty(model(), "protoDesc").toString(), QStringLiteral("v2.1（0x0201）"));
    }

    void valuesNeitherSettingsNorWarmUpTouch() {
        QCOMPARE(model().device()->devModel(), QStringLiteral("KS-32S96V Pro"));
        QCOMPARE(model().device()->devSn(), QStringLiteral("SN20260601001"));
        QCOMPARE(model().device()->devFw(), QStringLiteral("v1.0.2"));
        QCOMPARE(model().device()->devCells(), 32);
        QCOMPARE(model().records()->storageBackend(), QStringLiteral("本地存储（云端待开通）"));
        QCOMPARE(model().link()->srcMode(), QStringLiteral("sim"));
        QCOMPARE(model().link()->commStatus(), QStringLiteral("模拟数据"));
        QVERIFY(model().eventLog()->events().isEmpty());
        QCOMPARE(model().packConfig()->packParallel(), 1);
        QCOMPARE(model().packConfig()->packChemType(), 0);
        QVERIFY(!model().packConfig()->packReported());
        QVERIFY(!model().protection()->protReported());
        QCOMPARE(model().protection()->protSource(), 0);
        QVERIFY(!model().writes()->writing());
        QCOMPARE(model().writes()->writeProgress(), 0);
        QCOMPARE(model().records()->recordCount(), 0);
        QCOMPARE(model().records()->recordCap(), 65535);
        QVERIFY(model().records()->exportInfo().isEmpty());
        QCOMPARE(model().runControl()->ctrlMode(), 0);
        QVERIFY(model().runControl()->ctrlStatus().isEmpty());
    }

    void simulationReportsASettledModule() {
        QVERIFY(model().pack()->chgMos());
        QVERIFY(model().pack()->disMos());
        QVERIFY(!model().pack()->gcd());
        QVERIFY(!model().pack()->balancing());
        QVERIFY(model().pack()->workReported());
        QVERIFY(model().pack()->cyclesReported());
        QCOMPARE(model().pack()->cycles(), 126);
        QCOMPARE(model().pack()->alarm(), 0);
        QCOMPARE(model().pack()->mode(), QStringLiteral("dis"));
        QCOMPARE(model().pack()->soh(), 98.2);
        // Forty discharging ticks at 12 A out of 78.6 Ah move the charge down a little (0.34 %), and the
        // temperature up towards 28.8 °C, although each tick alone moves less than the shown tenth.
        QCOMPARE(model().pack()->soc(), 76.1);
        QCOMPARE(model().pack()->temp(), 28.7);
        QVERIFY(model().pack()->kwh() > 1.86);
    }

    void tickSimAppliesOneRecord() {
        ModelTest::setModelProperty(model(), "chgMos", false);
        ModelTest::setModelProperty(model(), "alarm", 5);
        QSignalSpy live(model().pack(), &LivePack::liveChanged);
        const int archived = model().records()->archived();
        model().session()->tickSim();
        QCOMPARE(live.count(), 1);
        QVERIFY(model().pack()->chgMos());
        QCOMPARE(model().pack()->alarm(), 0);
        QCOMPARE(model().records()->archived(), archived);  // a demonstration is never archived
        QCOMPARE(model().pack()->cells().size(), 32);
        QCOMPARE(model().device()->capAh(), 80.0);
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
        ModelTest::setModelProperty(model(), "packChemType", type);
        ModelTest::setModelProperty(model(), "packReported", reported);
        QCOMPARE(model().packConfig()->packChemLabel(), label);
    }

    void chemOptions() {
        const QStringList options = model().packConfig()->chemOptions();
        QCOMPARE(options.size(), 10);
        QCOMPARE(options.front(), QStringLiteral("A-3.7V钴酸锂"));
        QCOMPARE(options.at(2), QStringLiteral("C-3.2V磷酸铁锂"));
        QCOMPARE(options.back(), QStringLiteral("K-1.2V镍氢"));
    }

    // In the simulation there is no module: every operation that needs one refuses in its own words,
    // sends nothing and starts no write indicator. Only the mode can be switched.
    void operationsNeedingAModuleRefuseInTheSimulation() {
        QList<QByteArray> sent;
        model().session()->setFrameObserver([&sent](const QByteArray& frame) { sent << frame; });
        const auto lastEvent = [this] { return ModelTest::eventTitles(model()).value(0); };

        QVERIFY(!model().packConfig()->writePackConfig(3, 37000, 16, 1));
        QCOMPARE(lastEvent(), QStringLiteral("写参数失败：模拟数据源下无模块可写"));
        model().packConfig()->queryPackConfig();
        QCOMPARE(lastEvent(), QStringLiteral("电芯组参数需连接模块后读取（当前为模拟数据）"));
        model().protection()->readProt();
        QCOMPARE(model().protection()->protStatus(), QStringLiteral("模拟数据源下无模块可读"));
        QVariantMap valid = model().protection()->protValues();
        valid.insert(QStringLiteral("capMah"), 37000);
        QVERIFY(!model().protection()->writeProt(valid));
        QCOMPARE(model().protection()->protStatus(), QStringLiteral("模拟数据源下无模块可写"));
        QVERIFY(!model().protection()->restoreProt());
        QCOMPARE(model().protection()->protStatus(), QStringLiteral("模拟数据源下无模块可恢复"));
        QVERIFY(!model().runControl()->setOutput(0, true));
        QCOMPARE(lastEvent(), QStringLiteral("当前为自主模式，请先点「人工」再控制"));
        QVERIFY(model().runControl()->setControlMode(true));
        QCOMPARE(model().runControl()->ctrlMode(), 1);
        QVERIFY(!model().runControl()->setOutput(0, true));
        QCOMPARE(lastEvent(), QStringLiteral("运行控制需连接模块后使用（当前为模拟数据）"));
        QVERIFY(model().runControl()->setControlMode(false));
        QCOMPARE(model().runControl()->ctrlStatus(), QStringLiteral("已切到自主：模拟源无模块可交还"));
        QVERIFY(!model().writes()->writing());
        QVERIFY(sent.isEmpty());
        QCOMPARE(model().link()->srcMode(), QStringLiteral("sim"));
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
                              "setSrcMode(QString)",
                              "paramProfileFiles()",
                              "saveParamProfile(QString)",
                              "loadParamProfile(QString)",
                              "applyParamProfile()",
                              "cancelParamProfile()"})
            QTest::newRow(s) << QByteArray(s);
    }
    void invokablesAreDeclared() {
        QFETCH(QByteArray, signature);
        // Declared by the model, its session or exactly one of their parts (the session's slots feed it
        // the simulation and the links' records).
        QList<const QObject*> owners;
        QList<QObject*> objects{&model(), model().session()};
        for (const PartSignals& part : kPartSignals)
            objects.append(model().property(part.part).value<QObject*>());
        for (const QObject* object : std::as_const(objects)) {
            const QMetaObject* meta = object->metaObject();
            const int index = meta->indexOfMethod(signature.constData());
            if (index < meta->methodOffset()) continue;
            QVERIFY(meta->method(index).methodType() != QMetaMethod::Signal);
            owners.append(object);
        }
        QVERIFY2(owners.size() == 1, signature.constData());
    }

    void copyTextWithoutAClipboardDoesNothing() {
        // This suite runs without a GUI application, so there is no clipboard to reach: the call must
        // neither make one nor change or log anything.
        QVERIFY(!QCoreApplication::instance()->inherits("QGuiApplication"));
        QSignalSpy meta(model().device(), &DevicePrefs::metaChanged);
        QSignalSpy events(model().eventLog(), &EventLog::eventsChanged);
        model().device()->copyText(QStringLiteral("SN20260601001"));
        QCOMPARE(meta.count(), 0);
        QCOMPARE(events.count(), 0);
        QVERIFY(!QCoreApplication::instance()->inherits("QGuiApplication"));
    }
};

// Creates a QCoreApplication and no GUI application, which copyTextWithoutAClipboardDoesNothing
// depends on.
QTEST_GUILESS_MAIN(TstModelSurface)
#include "tst_modelsurface.moc"
