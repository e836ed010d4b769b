// SPDX-License-Identifier: MIT
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "GatewayControl.h"
#include "LinksMade.h"
#include "ModelTestSupport.h"
#include "RecordingModel.h"
#include "ScriptedLink.h"
#include "UiFixture.h"
#include "UpdaterStandIn.h"

// The settings page driven as a user would: source rows, the port picker, the pack form, the storage and
// update cards, the sampling slider, the alias dialog. The model is the real one; the calls whose model
// side is still to come are recorded.
class TstSettingsPage : public QObject {
    Q_OBJECT

    std::unique_ptr<UiFixture> ui;
    // Both raw pointers only borrow: initTestCase moves the objects into the fixture, so they must
    // not be used after cleanupTestCase has reset it.
    RecordingModel* model = nullptr;
    UpdaterStandIn* upd = nullptr;

    // Position of the settings page as showPage counts it; init opens this page before each test,
    // and every lookup through page() relies on that.
    static constexpr int kSettingsPage = 4;

    QQuickItem* page() const { return ui->item(QStringLiteral("settingsPage")); }
    QQuickItem* named(const QString& name) const { return UiFixture::childNamed(page(), name); }
    QString textOf(const QString& name) const {
        QQuickItem* item = named(name);
        return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }
    QColor colourOf(const QString& name) const { return named(name)->property("color").value<QColor>(); }
    bool shown(const QString& name) const {
        QQuickItem* item = named(name);
        return item && item->isVisible();
    }
    bool click(const QString& name) { return ui->click(named(name)); }
    void set(const char* property, const QVariant& value) {
        QVERIFY2(ModelTest::setModelProperty(*model, property, value), property);
        ui->settle(1);
    }
    void setUpd(const char* property, const QVariant& value) {
        QVERIFY2(upd->setProperty(property, value), property);
        emit upd->changed();
    }
    void typeInto(const QString& name, const QString& text) {
        QVERIFY2(ui->typeInto(named(name), text), qPrintable(name));
        QCOMPARE(named(name)->property("text").toString(), text);
    }

private slots:
    void initTestCase() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        // A port stored by an earlier run would stand in the picker, and "应用" would open it.
        ModelTest::clearStore();
        auto recording = std::make_unique<RecordingModel>();
        auto standIn = std::make_unique<UpdaterStandIn>();
        model = recording.get();
        upd = standIn.get();
        ui = std::make_unique<UiFixture>(std::move(recording), std::move(standIn));
        QVERIFY2(ui->loaded(), "main.qml did not load");
    }
    void cleanupTestCase() { ui.reset(); }
    void init() {
        model->link()->setSrcMode(QStringLiteral("sim"));
        model->calls.clear();
        ui->resize(430, 800);
        QVERIFY(ui->showPage(kSettingsPage));
    }

    // ---- Data source -------------------------------------------------------------------------------

    void aClickedSourceRowIsTheOnlyOneLit_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("ble") << "ble";
        QTest::newRow("mqtt") << "mqtt";
        QTest::newRow("serial") << "serial";
        QTest::newRow("back to sim") << "sim";
    }
    void aClickedSourceRowIsTheOnlyOneLit() {
        QFETCH(QString, mode);
        if (mode == QLatin1String("sim")) model->link()->setSrcMode(QStringLiteral("ble"));
        QVERIFY(click(QStringLiteral("srcRow_") + mode));
        QCOMPARE(model->link()->srcMode(), mode);
        for (const char* other : {"sim", "ble", "mqtt", "serial"}) {
            const QString row = QStringLiteral("srcRow_") + QLatin1String(other);
            QCOMPARE(named(row)->property("on").toBool(), mode == QLatin1String(other));
            // Only the lit row shows a status.
            QCOMPARE(UiFixture::childNamed(named(row), QStringLiteral("srcStatus"))
                         ->property("text")
                         .toString()
                         .isEmpty(),
                     mode != QLatin1String(other));
        }
    }

    void sourceStatusTextAndColour_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("colour");
        QTest::newRow("no status yet") << QString() << "未连接"
                                       << "#9db3d2";
        QTest::newRow("waiting") << "串口已打开（等待数据…）"
                                 << "串口已打开（等待数据…）"
                                 << "#9db3d2";
        // The words never light the row, only the link's state does (sourceRowLitFromTheLinkState).
        QTest::newRow("connected in words only") << "已连接"
                                                 << "已连接"
                                                 << "#9db3d2";
        QTest::newRow("connected in words, inside a failure") << "未连接，已连接过"
                                                              << "未连接，已连接过"
                                                              << "#9db3d2";
    }
    void sourceStatusTextAndColour() {
        QFETCH(QString, status);
        QFETCH(QString, shown);
        QFETCH(QString, colour);
        QVERIFY(click(QStringLiteral("srcRow_ble")));
        set("commStatus", status);
        QQuickItem* label =
            UiFixture::childNamed(named(QStringLiteral("srcRow_ble")), QStringLiteral("srcStatus"));
        QCOMPARE(label->property("text").toString(), shown);
        QCOMPARE(label->property("color").value<QColor>(), QColor(colour));
        QCOMPARE(textOf(QStringLiteral("commStatusText")), status);
    }

    // Lit green while the module's data flows, whatever the status says and in whichever language; off
    // after a drop, even when the words of the failure mention the connection.
    void sourceRowLitFromTheLinkState() {
        const QString was = model->link()->srcMode();
        QPointer<ScriptedLink> link;
        upOnScriptedSerial(*model, link);
        ui->settle(1);
        const auto row = [this] {
            return UiFixture::childNamed(named(QStringLiteral("srcRow_serial")), QStringLiteral("srcStatus"));
        };
        QCOMPARE(model->link()->linkState(), QStringLiteral("live"));
        QCOMPARE(row()->property("color").value<QColor>(), QColor("#34e08a"));

        link->say(QStringLiteral("Connected"), LinkStatus::Kind::Info);
        ui->settle(1);
        QCOMPARE(row()->property("text").toString(), QStringLiteral("Connected"));
        QCOMPARE(row()->property("color").value<QColor>(), QColor("#34e08a"));

        link->say(QStringLiteral("已连接 · 串口连接断开：设备已拔出或不可用"), LinkStatus::Kind::Failure);
        link->goDown();
        ui->settle(1);
        QCOMPARE(row()->property("color").value<QColor>(), QColor("#9db3d2"));

        model->session()->setLinkFactory(LinkFactory::standard());
        model->link()->setSrcMode(was);
        model->link()->setSerialPort(QString());
    }

    void applyWithNoPortChangesNothing() {
        const LinksMade links(*model);
        QVERIFY(click(QStringLiteral("srcRow_serial")));
        QCOMPARE(model->link()->commStatus(), QStringLiteral("请先选择串口"));
        named(QStringLiteral("sourceCard"))->setProperty("ports", QStringList());
        ui->settle(1);
        QVERIFY(shown(QStringLiteral("serialPicker")));
        QCOMPARE(
            textOf(QStringLiteral("portDiagnosis")),
            QStringLiteral("检测到 0 个串口（未检测到：请确认下位机已上电、USB 数据线连接、驱动已安装）"));
        QCOMPARE(colourOf(QStringLiteral("portDiagnosis")), QColor("#ffb547"));

        const int events = model->eventLog()->events().size();
        QVERIFY(click(QStringLiteral("portApply")));
        QCOMPARE(links.serialCount(), 0);
        QVERIFY(!model->link()->canCommand());
        QCOMPARE(model->link()->srcMode(), QStringLiteral("serial"));
        QCOMPARE(model->eventLog()->events().size(), events);
        QCOMPARE(model->link()->commStatus(), QStringLiteral("请先选择串口"));
        model->session()->setLinkFactory(LinkFactory::standard());
    }

    void refreshRereadsThePorts() {
        QVERIFY(click(QStringLiteral("srcRow_serial")));
        named(QStringLiteral("sourceCard"))->setProperty("ports", QStringList{"a", "b", "c", "d", "e"});
        ui->settle(1);
        QCOMPARE(textOf(QStringLiteral("portDiagnosis")), QStringLiteral("检测到 5 个串口"));
        QVERIFY(click(QStringLiteral("portRefresh")));
        QCOMPARE(named(QStringLiteral("sourceCard"))->property("ports").toStringList(),
                 model->link()->serialPorts());
    }

    void serialIsHiddenWithoutSerialPorts() {
        QVERIFY(click(QStringLiteral("srcRow_serial")));
        QVERIFY(shown(QStringLiteral("srcRow_serial")));
        QVERIFY(shown(QStringLiteral("serialPicker")));
        // Serial is still the source just chosen at this point, so the picker and the diagnosis
        // have to go because of hasSerial and not because another row was clicked.
        named(QStringLiteral("sourceCard"))->setProperty("hasSerial", false);
        ui->settle(1);
        QVERIFY(!shown(QStringLiteral("srcRow_serial")));
        QVERIFY(!shown(QStringLiteral("serialPicker")));
        QVERIFY(!shown(QStringLiteral("portDiagnosis")));
        QVERIFY(shown(QStringLiteral("srcRow_mqtt")));
        // The page is shared, and later tests would otherwise find no serial row.
        named(QStringLiteral("sourceCard"))->setProperty("hasSerial", true);
    }

    void brokerFormShowsOnlyForMqttAndWarnsBeforeApplying() {
        QVERIFY(!shown(QStringLiteral("mqttForm")));
        QVERIFY(click(QStringLiteral("srcRow_mqtt")));
        QVERIFY(shown(QStringLiteral("mqttForm")));
        QCOMPARE(textOf(QStringLiteral("mqttTopic")), model->link()->mqttTopic());
        QCOMPARE(textOf(QStringLiteral("mqttPort")), QString::number(model->link()->mqttPort()));
        QVERIFY(model->link()->mqttTls());
        QVERIFY(!shown(QStringLiteral("mqttTlsWarning")));

        // Turning TLS off says what it means at once, and changes nothing stored until "应用".
        QVERIFY(click(QStringLiteral("mqttTls")));
        QVERIFY(shown(QStringLiteral("mqttTlsWarning")));
        QVERIFY(textOf(QStringLiteral("mqttTlsWarning")).contains(QStringLiteral("不加密")));
        QVERIFY(model->link()->mqttTls());
        QVERIFY(click(QStringLiteral("mqttTls")));
        QVERIFY(!shown(QStringLiteral("mqttTlsWarning")));
    }

    void passwordFieldNeverShowsAStoredPassword() {
        QVERIFY(click(QStringLiteral("srcRow_mqtt")));
        model->link()->setMqttPassword(QStringLiteral("kept-secret-1"));
        ui->settle(1);
        QCOMPARE(textOf(QStringLiteral("mqttPassword")), QString());
        QCOMPARE(named(QStringLiteral("mqttPassword"))->property("placeholderText").toString(),
                 QStringLiteral("已保存"));
        QVERIFY(shown(QStringLiteral("mqttForgetPassword")));
        QCOMPARE(shown(QStringLiteral("mqttVolatileNote")), !model->link()->mqttPasswordPersistent());

        QVERIFY(click(QStringLiteral("mqttForgetPassword")));
        QVERIFY(!model->link()->mqttPasswordSet());
        QCOMPARE(named(QStringLiteral("mqttPassword"))->property("placeholderText").toString(),
                 QStringLiteral("未设置"));
    }

    // ---- Gateway -------------------------------------------------------------------------------------

    // The card drives the model's gateway object; while the simulation runs it only waits.
    void gatewayCardSwitchesAndKeepsOptions() {
        GatewayControl* gw = model->gateway();
        // Switched off first so that the click below has a known direction, whatever state the
        // gateway was in before.
        gw->setEnabled(false);
        ui->settle(1);
        QVERIFY(shown(QStringLiteral("gatewayCard")));
        QCOMPARE(textOf(QStringLiteral("gatewayState")), QStringLiteral("网关已关闭"));
        QVERIFY(click(QStringLiteral("gatewaySwitch")));
        QVERIFY(gw->enabled());
        QCOMPARE(textOf(QStringLiteral("gatewayState")), QStringLiteral("网关等待串口或蓝牙数据源"));
        QVERIFY(!gw->running());

        // The typed values are expected in the gateway after "应用". The topic joins them with a
        // fixed ending: "fleet/x" and "pack-9" give "fleet/x/pack-9/data", so the prefix may
        // itself contain a slash.
        typeInto(QStringLiteral("gatewayPrefix"), QStringLiteral("fleet/x"));
        typeInto(QStringLiteral("gatewayId"), QStringLiteral("pack-9"));
        QVERIFY(click(QStringLiteral("gatewayApply")));
        QCOMPARE(gw->prefix(), QStringLiteral("fleet/x"));
        QCOMPARE(gw->deviceId(), QStringLiteral("pack-9"));
        QCOMPARE(textOf(QStringLiteral("gatewayTopic")), QStringLiteral("主题：fleet/x/pack-9/data"));

        // The MQTT source's own broker form, made only while it is open.
        QVERIFY(!UiFixture::childNamed(named(QStringLiteral("gatewayCard")), QStringLiteral("mqttHost")));
        QVERIFY(click(QStringLiteral("gatewayBrokerEdit")));
        // Searched below the gateway card only, because the source card's broker form uses the
        // same object name and a search of the whole page could find that field instead.
        QQuickItem* host =
            UiFixture::childNamed(named(QStringLiteral("gatewayCard")), QStringLiteral("mqttHost"));
        QVERIFY(host && host->isVisible());
        QVERIFY(click(QStringLiteral("gatewayBrokerEdit")));
        // A null result is required here: the form has to be gone and not merely hidden, which
        // keeps a second mqttHost from lingering on the page.
        QVERIFY(!UiFixture::childNamed(named(QStringLiteral("gatewayCard")), QStringLiteral("mqttHost")));

        QVERIFY(click(QStringLiteral("gatewaySwitch")));
        QVERIFY(!gw->enabled());
        // Replaces the typed strings with empty ones, so that later tests on the shared model do
        // not inherit them.
        gw->setOptions(QString(), true, QString());
    }

    // ---- Pack configuration -------------------------------------------------------------------------

    void writeChecksTheFormFirst_data() {
        // chemIndex is the row in the list, with -1 for no choice. Each refused case leaves out
        // exactly one of the four entries, which shows that every one of them is required. An
        // empty call means that the write must be refused.
        QTest::addColumn<int>("chemIndex");
        QTest::addColumn<QString>("capacity");
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("parallel");
        QTest::addColumn<QString>("call");
        const QString none;
        QTest::newRow("capacity empty") << 3 << ""
                                        << "16"
                                        << "1" << none;
        QTest::newRow("no chemistry") << -1 << "100000"
                                      << "16"
                                      << "1" << none;
        QTest::newRow("series empty") << 0 << "100000"
                                      << ""
                                      << "1" << none;
        QTest::newRow("parallel empty") << 0 << "100000"
                                        << "16"
                                        << "" << none;
        // List rows count from 0 and chemistry codes from 1, so the code is the row plus one: row
        // 3 becomes 4, and row 0 in the next case becomes 1.
        QTest::newRow("fourth chemistry is code 4") << 3 << "100000"
                                                    << "16"
                                                    << "1"
                                                    << "writePackConfig(4, 100000, 16, 1)";
        QTest::newRow("first chemistry is code 1") << 0 << "5000"
                                                   << "4"
                                                   << "2"
                                                   << "writePackConfig(1, 5000, 4, 2)";
    }
    void writeChecksTheFormFirst() {
        QFETCH(int, chemIndex);
        QFETCH(QString, capacity);
        QFETCH(QString, series);
        QFETCH(QString, parallel);
        QFETCH(QString, call);
        // All four fields are set in every case because the form is shared and still holds the
        // values of the previous one.
        named(QStringLiteral("chemCombo"))->setProperty("currentIndex", chemIndex);
        named(QStringLiteral("capField"))->setProperty("text", capacity);
        named(QStringLiteral("seriesField"))->setProperty("text", series);
        named(QStringLiteral("parallelField"))->setProperty("text", parallel);
        // An old message is planted so that both outcomes have to replace it: a refusal with the
        // prompt to fill in the form, an accepted write with nothing.
        named(QStringLiteral("packError"))->setProperty("text", QStringLiteral("stale"));
        QVERIFY(click(QStringLiteral("packWrite")));
        if (call.isEmpty()) {
            // The list was emptied in init, so an empty list proves that the refused click never
            // reached the model.
            QCOMPARE(model->calls, QStringList());
            QCOMPARE(textOf(QStringLiteral("packError")),
                     QStringLiteral("请先填全化学类型 / 容量 / 串数 / 并数"));
        } else {
            QCOMPARE(model->calls, QStringList{call});
            QCOMPARE(textOf(QStringLiteral("packError")), QString());
        }
    }

    // One parameter write at a time: the pack card's write button waits while one runs.
    void packWriteWaitsWhileAWriteRuns() {
        // Row 2 stands for chemistry code 3, which is the first argument of the recorded call at
        // the end.
        named(QStringLiteral("chemCombo"))->setProperty("currentIndex", 2);
        named(QStringLiteral("capField"))->setProperty("text", QStringLiteral("100000"));
        named(QStringLiteral("seriesField"))->setProperty("text", QStringLiteral("16"));
        named(QStringLiteral("parallelField"))->setProperty("text", QStringLiteral("1"));
        set("writing", true);
        QVERIFY(!named(QStringLiteral("packWrite"))->isEnabled());
        // The mouse click is delivered, but the disabled button must ignore it. The same filled
        // form then goes through once writing is false, so the form itself was not what held it
        // back.
        QVERIFY(click(QStringLiteral("packWrite")));
        QCOMPARE(model->calls, QStringList());
        set("writing", false);
        QVERIFY(click(QStringLiteral("packWrite")));
        QCOMPARE(model->calls, QStringList{"writePackConfig(3, 100000, 16, 1)"});
    }

    void chemistryChosenFromTheList() {
        QQuickItem* combo = named(QStringLiteral("chemCombo"));
        combo->setProperty("currentIndex", -1);
        QVERIFY(click(QStringLiteral("chemCombo")));
        QTRY_VERIFY(ui->item(QStringLiteral("comboOption3")));
        QQuickItem* option = ui->item(QStringLiteral("comboOption3"));
        QTRY_VERIFY(option->isVisible() && option->height() > 0);
        QTest::mouseClick(ui->window(), Qt::LeftButton, Qt::NoModifier, ui->centreOf(option));
        ui->settle(1);
        QCOMPARE(combo->property("currentIndex").toInt(), 3);
        QCOMPARE(combo->property("displayText").toString(), model->packConfig()->chemOptions().at(3));
    }

    void readAsksTheModule() {
        QVERIFY(click(QStringLiteral("packRead")));
        // Comparing the whole list also rules out a second query or a write caused by the same
        // click.
        QCOMPARE(model->calls, QStringList{QStringLiteral("queryPackConfig()")});
    }

    void aReadBackOverwritesTypedFields() {
        typeInto(QStringLiteral("capField"), QStringLiteral("123"));
        QCOMPARE(textOf(QStringLiteral("capField")), QStringLiteral("123"));
        ModelTest::setModelProperty(*model, "packCapMah", 50000);
        ModelTest::setModelProperty(*model, "packSeries", 8);
        ModelTest::setModelProperty(*model, "packParallel", 2);
        ModelTest::setModelProperty(*model, "packChemType", 3);
        set("packReported", true);
        QCOMPARE(textOf(QStringLiteral("capField")), QStringLiteral("50000"));
        QCOMPARE(textOf(QStringLiteral("seriesField")), QStringLiteral("8"));
        QCOMPARE(textOf(QStringLiteral("parallelField")), QStringLiteral("2"));
        QCOMPARE(named(QStringLiteral("chemCombo"))->property("currentIndex").toInt(), 2);
        QCOMPARE(named(QStringLiteral("batterySpec"))->property("value").toString(),
                 QStringLiteral("8S2P / 50.0 Ah"));

        // Back to nothing reported: the form empties and the chemistry asks to be chosen.
        set("packReported", false);
        QCOMPARE(textOf(QStringLiteral("capField")), QString());
        QCOMPARE(named(QStringLiteral("chemCombo"))->property("currentIndex").toInt(), -1);
        QVERIFY(UiFixture::childNamed(named(QStringLiteral("chemCombo")), QStringLiteral("comboPlaceholder"))
                    ->isVisible());
        QCOMPARE(named(QStringLiteral("batterySpec"))->property("value").toString(),
                 QStringLiteral("—（未读取）"));
    }

    void moduleStateRows_data() {
        QTest::addColumn<bool>("reported");
        QTest::addColumn<bool>("done");
        QTest::addColumn<int>("identified");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("stateColour");
        QTest::addColumn<QString>("ident");
        QTest::addColumn<QString>("identColour");
        QTest::newRow("not read") << false << false << 16 << "未读取"
                                  << "#9db3d2"
                                  << "—"
                                  << "#e8f2ff";
        QTest::newRow("configured, matching") << true << true << 16 << "已配置"
                                              << "#34e08a"
                                              << "16 S"
                                              << "#e8f2ff";
        QTest::newRow("unconfigured, differing") << true << false << 15 << "未配置（需下发）"
                                                 << "#ffb547"
                                                 << "15 S"
                                                 << "#ffb547";
        QTest::newRow("nothing detected") << true << true << 0 << "已配置"
                                          << "#34e08a"
                                          << "未识别"
                                          << "#e8f2ff";
    }
    void moduleStateRows() {
        QFETCH(bool, reported);
        QFETCH(bool, done);
        QFETCH(int, identified);
        QFETCH(QString, state);
        QFETCH(QString, stateColour);
        QFETCH(QString, ident);
        QFETCH(QString, identColour);
        ModelTest::setModelProperty(*model, "packSeries", 16);
        ModelTest::setModelProperty(*model, "packCfgDone", done);
        ModelTest::setModelProperty(*model, "packIdentified", identified);
        set("packReported", reported);
        QCOMPARE(textOf(QStringLiteral("packState")), state);
        QCOMPARE(colourOf(QStringLiteral("packState")), QColor(stateColour));
        QCOMPARE(textOf(QStringLiteral("packIdentified")), ident);
        QCOMPARE(colourOf(QStringLiteral("packIdentified")), QColor(identColour));
        set("packReported", false);
    }

    void footnoteFollowsTheSource() {
        // Only the beginning of each note is compared, so the rest of the wording can change. The
        // first check relies on the simulation chosen by init.
        QVERIFY(
            textOf(QStringLiteral("packFootnote")).startsWith(QStringLiteral("模拟数据源下无模块可读写")));
        QVERIFY(click(QStringLiteral("srcRow_ble")));
        QVERIFY(textOf(QStringLiteral("packFootnote")).startsWith(QStringLiteral("0x20 载荷 5B")));
    }

    // ---- Storage, device, sampling, profile ---------------------------------------------------------

    void clearEmptiesHistoryAtOnce() {
        // Only a module's samples are archived: one is played on a scripted port, then the source goes back.
        const QString was = model->link()->srcMode();
        QPointer<ScriptedLink> link;
        upOnScriptedSerial(*model, link);
        model->session()->applyLive(ModelTest::quietRecord());
        model->session()->setLinkFactory(LinkFactory::standard());
        model->link()->setSrcMode(was);
        model->alarmCenter()->setAlarms({QVariantMap{
            {"level", "warn"}, {"code", "E01"}, {"title", "t"}, {"desc", "d"}, {"time", "10:00"}}});
        ui->settle(1);
        QVERIFY(model->records()->sampleCount() > 0);
        QCOMPARE(named(QStringLiteral("archivedRow"))->property("value").toString(),
                 QStringLiteral("%1 条").arg(model->records()->sampleCount()));
        QCOMPARE(named(QStringLiteral("alarmCountRow"))->property("value").toString(),
                 QStringLiteral("1 条"));

        QVERIFY(click(QStringLiteral("clearHistory")));
        QCOMPARE(model->records()->sampleCount(), 0);
        QCOMPARE(model->alarmCenter()->alarmCount(), 0);
        QCOMPARE(named(QStringLiteral("archivedRow"))->property("value").toString(), QStringLiteral("0 条"));
        QCOMPARE(named(QStringLiteral("alarmCountRow"))->property("value").toString(),
                 QStringLiteral("0 条"));
    }

    void exportFromTheStorageCard() {
        QVERIFY(!shown(QStringLiteral("storageExportInfo")) || !model->records()->exportInfo().isEmpty());
        QVERIFY(click(QStringLiteral("storageExport")));
        // It asks where first (the file dialog suite follows that further); taken as suggested here.
        QObject* exportDialog = ui->find(QStringLiteral("exportDialog"));
        QVERIFY(exportDialog && exportDialog->property("visible").toBool());
        QObject* shownDialog = nullptr;
        for (QObject* o : ui->window()->findChildren<QObject*>())
            if (o->inherits("QQuickFileDialogImpl") && o->property("visible").toBool()) shownDialog = o;
        QVERIFY(shownDialog);
        QVERIFY(QMetaObject::invokeMethod(shownDialog, "accept"));
        ui->settle(1);
        QVERIFY(!exportDialog->property("visible").toBool());
        QVERIFY(!model->records()->exportInfo().isEmpty());
        QVERIFY(shown(QStringLiteral("storageExportInfo")));
        QCOMPARE(textOf(QStringLiteral("storageExportInfo")), model->records()->exportInfo());
        QCOMPARE(textOf(QStringLiteral("recordCountText")), QStringLiteral("%1 / %2 条")
                                                                .arg(model->records()->recordCount())
                                                                .arg(model->records()->recordCap()));
    }

    void updateCardFollowsTheUpdater_data() {
        // A progress of -1 stands for no running download. The level picks the status colour: 0
        // grey, 1 green, 2 amber, 3 red.
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("progress");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("bar");
        QTest::addColumn<bool>("version");
        // With no state text, the status line itself carries the version, so the separate version
        // line stays hidden. It appears in the cases that have a result to report and are not
        // busy.
        QTest::newRow("idle") << false << -1 << QString() << 0 << "检查更新"
                              << "APP 版本 v2.7.3（有新版本时点右上角检查更新）"
                              << "#9db3d2" << false << false;
        QTest::newRow("downloading") << true << 42 << "正在下载 42%" << 0 << "更新中…"
                                     << "正在下载 42%"
                                     << "#9db3d2" << true << false;
        QTest::newRow("up to date") << false << -1 << "已是最新版本" << 1 << "检查更新"
                                    << "已是最新版本"
                                    << "#34e08a" << false << true;
        QTest::newRow("warning") << false << -1 << "有新版本 2.8.0" << 2 << "检查更新"
                                 << "有新版本 2.8.0"
                                 << "#ffb547" << false << true;
        QTest::newRow("failure") << false << -1 << "检查失败" << 3 << "检查更新"
                                 << "检查失败"
                                 << "#ff5a6a" << false << true;
    }
    void updateCardFollowsTheUpdater() {
        QFETCH(bool, busy);
        QFETCH(int, progress);
        QFETCH(QString, state);
        QFETCH(int, level);
        QFETCH(QString, button);
        QFETCH(QString, status);
        QFETCH(QString, colour);
        QFETCH(bool, bar);
        QFETCH(bool, version);
        setUpd("busy", busy);
        setUpd("progress", progress);
        setUpd("state", state);
        setUpd("level", level);
        ui->settle(1);
        QCOMPARE(textOf(QStringLiteral("updateButton")), button);
        QCOMPARE(named(QStringLiteral("updateButton"))->isEnabled(), !busy);
        QCOMPARE(textOf(QStringLiteral("updateStatus")), status);
        QCOMPARE(colourOf(QStringLiteral("updateStatus")), QColor(colour));
        QCOMPARE(shown(QStringLiteral("updateBar")), bar);
        QCOMPARE(shown(QStringLiteral("updateVersion")), version);
        if (version) QCOMPARE(textOf(QStringLiteral("updateVersion")), QStringLiteral("APP v2.7.3"));
        if (bar) {
            QQuickItem* track = named(QStringLiteral("updateBar"));
            // The fill is the same share of the track as the progress: at 42 a track 200 wide
            // gives 84. The comparison is retried because the width may need a moment to reach its
            // value.
            QTRY_COMPARE(named(QStringLiteral("updateFill"))->width(), track->width() * progress / 100.0);
        }

        // A click checks only while nothing runs.
        const int before = upd->checks;
        QVERIFY(click(QStringLiteral("updateButton")));
        QCOMPARE(upd->checks, before + (busy ? 0 : 1));
    }

    void sliderWritesOnlyOnAUserMove() {
        QQuickItem* slider = named(QStringLiteral("sampleSlider"));
        ui->scrollIntoView(slider);
        // Every write of the interval, by the slider or by the model, is one change of the device part.
        QSignalSpy writes(model->device(), &DevicePrefs::metaChanged);
        // A press at the right end of the track moves the handle there, as a drag would.
        const qreal right = slider->width() - slider->property("rightPadding").toReal() - 1;
        QTest::mouseClick(ui->window(), Qt::LeftButton, Qt::NoModifier,
                          slider->mapToScene(QPointF(right, slider->height() / 2)).toPoint());
        ui->settle(1);
        QCOMPARE(writes.count(), 1);
        QCOMPARE(model->device()->sampleSec(), 10);
        QCOMPARE(textOf(QStringLiteral("sampleValue")), QStringLiteral("10 s"));

        // The model's own change moves the slider and is not written back.
        writes.clear();
        set("sampleSec", 3);
        QCOMPARE(slider->property("value").toInt(), 3);
        ui->settle(1);
        QCOMPARE(writes.count(), 1);
        QCOMPARE(model->device()->sampleSec(), 3);
        model->device()->setSampleInterval(2);
    }

    void switchesWriteTheModel_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("property");
        QTest::newRow("push") << "pushSwitch" << QByteArray("pushEnabled");
        QTest::newRow("silent") << "silentSwitch" << QByteArray("silentEnabled");
    }
    void switchesWriteTheModel() {
        QFETCH(QString, name);
        QFETCH(QByteArray, property);
        const bool before = ModelTest::modelProperty(*model, property.constData()).toBool();
        QCOMPARE(named(name)->property("on").toBool(), before);
        QVERIFY(click(name));
        QCOMPARE(ModelTest::modelProperty(*model, property.constData()).toBool(), !before);
        QCOMPARE(named(name)->property("on").toBool(), !before);
        QVERIFY(click(name));
        QCOMPARE(ModelTest::modelProperty(*model, property.constData()).toBool(), before);
    }

    void aliasDialogSavesTheName() {
        QVERIFY(click(QStringLiteral("aliasEdit")));
        QQuickItem* dialogField = ui->item(QStringLiteral("aliasField"));
        QVERIFY(dialogField);
        QTRY_VERIFY(dialogField->isVisible());
        QCOMPARE(dialogField->property("text").toString(), model->device()->deviceAlias());
        dialogField->setProperty("text", QStringLiteral("2号储能柜"));
        QVERIFY(ui->click(ui->item(QStringLiteral("aliasSave"))));
        QCOMPARE(model->device()->deviceAlias(), QStringLiteral("2号储能柜"));
        QTRY_VERIFY(!ui->find(QStringLiteral("aliasDialog"))->property("visible").toBool());
        QCOMPARE(textOf(QStringLiteral("aliasText")), QStringLiteral("2号储能柜"));
    }

    void writeProgressShowsOnlyWhileWriting() {
        QVERIFY(!shown(QStringLiteral("writeProgressCard")));
        ModelTest::setModelProperty(*model, "writeProgress", 55);
        ModelTest::setModelProperty(*model, "writeStage", QStringLiteral("写入中"));
        set("writing", true);
        QVERIFY(shown(QStringLiteral("writeProgressCard")));
        QVERIFY(UiFixture::textsBelow(named(QStringLiteral("writeProgressCard")))
                    .contains(QStringLiteral("55%")));
        set("writing", false);
        QVERIFY(!shown(QStringLiteral("writeProgressCard")));
    }

    // A wide window puts the cards in three columns so labels and values stay close; a narrow one
    // keeps them in one column in reading order.
    void columnsFollowTheWidth() {
        // The cards can have different parents, so their own x and y are not comparable; mapping
        // each corner to the page gives one common coordinate system.
        const auto top = [this](const char* name) {
            return named(QString::fromLatin1(name))->mapToItem(page(), QPointF(0, 0));
        };
        QVERIFY(top("sourceCard").y() < top("packCard").y());
        QVERIFY(top("packCard").y() < top("advancedCard").y());
        QVERIFY(top("deviceCard").y() < top("samplingCard").y());
        // An equal x at the 430 width set by init means one column, where the order on the page is
        // the order of y.
        QCOMPARE(top("advancedCard").x(), top("sourceCard").x());

        ui->resize(1440, 780);
        // In the wide layout these three cards head the columns, so they share one y and differ in
        // x.
        QCOMPARE(top("advancedCard").y(), top("sourceCard").y());
        QCOMPARE(top("samplingCard").y(), top("sourceCard").y());
        QVERIFY(top("sourceCard").x() < top("advancedCard").x());
        QVERIFY(top("advancedCard").x() < top("samplingCard").x());
        // Three columns across 1440 can be at most 480 each if they are equal; 520 leaves some
        // room but still rules out a card spanning two.
        QVERIFY(named(QStringLiteral("sourceCard"))->width() < 520);
    }
};

// Supplies main() with the application object that the window needs. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TstSettingsPage)
#include "tst_settingspage.moc"
