// SPDX-License-Identifier: MIT
// The settings page reaching real peers: the module emulator behind a serial port the user types in,
// and a mosquitto broker entered in the broker form.
#include <QDirIterator>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "BleClient.h"
#include "EmulatorProcess.h"
#include "FakeBleDevice.h"
#include "ModelTestSupport.h"
#include "MosquittoBroker.h"
#include "MqttClient.h"
#include "OpenDescriptors.h"
#include "SecretStore.h"
#include "UiFixture.h"

namespace {

constexpr int kWait = 60000;
const QString kTopic = QStringLiteral("kestrelon/bms/SN20260601001/data");

// Files under `root` whose bytes contain `secret` (as UTF-8 or UTF-16).
QStringList filesContaining(const QString& root, const QString& secret) {
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        if (bytes.contains(secret.toUtf8()) ||
            bytes.contains(QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2)))
            found << file.fileName();
    }
    return found;
}

}  // namespace

class TstSettingsLinks : public QObject {
    Q_OBJECT

    std::unique_ptr<UiFixture> ui;

    QQuickItem* named(const QString& name) const {
        return UiFixture::childNamed(ui->item(QStringLiteral("settingsPage")), name);
    }
    bool click(const QString& name) { return ui->click(named(name)); }
    void typeInto(const QString& name, const QString& text) {
        QVERIFY2(ui->typeInto(named(name), text), qPrintable(name));
        QCOMPARE(named(name)->property("text").toString(), text);
    }
    QString rowStatus(const QString& mode) const {
        return UiFixture::childNamed(named(QStringLiteral("srcRow_") + mode), QStringLiteral("srcStatus"))
            ->property("text")
            .toString();
    }
    QColor rowStatusColour(const QString& mode) const {
        return UiFixture::childNamed(named(QStringLiteral("srcRow_") + mode), QStringLiteral("srcStatus"))
            ->property("color")
            .value<QColor>();
    }

private slots:
    void init() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        ui = std::make_unique<UiFixture>();
        QVERIFY2(ui->loaded(), "main.qml did not load");
        QVERIFY(ui->showPage(4));
    }
    void cleanup() { ui.reset(); }

    // The BLE row with a scripted module beneath the real client: the row's status follows the search,
    // the connection and the first frame, and leaving the row ends the link.
    void bleRowReachesTheModule() {
        auto device = std::make_shared<FakeBleDevice>();
        device->setAutoModule(QStringLiteral("Kestrelon-BMS-07"));
        LinkFactory factory = LinkFactory::standard();
        auto made = std::make_shared<QPointer<Link>>();
        factory.ble = [device, made](const QString& prefix, QObject* parent) -> Link* {
            *made = new BleClient(prefix, device->makeAdapter(), parent);
            return *made;
        };
        ui->model().session()->setLinkFactory(factory);

        QVERIFY(click(QStringLiteral("srcRow_ble")));
        QCOMPARE(ui->model().link()->srcMode(), QStringLiteral("ble"));
        QTRY_VERIFY_WITH_TIMEOUT(device->streaming(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(rowStatus(QStringLiteral("ble")), QStringLiteral("BLE 连接中（等待数据…）"),
                                  kWait);
        QCOMPARE(named(QStringLiteral("commStatusText"))->property("text").toString(),
                 QStringLiteral("BLE 连接中（等待数据…）"));

        device->notify(BmsFrame::build(0x82, QByteArray::fromHex("020100")));
        QTRY_COMPARE_WITH_TIMEOUT(rowStatus(QStringLiteral("ble")), QStringLiteral("已连接"), kWait);
        QCOMPARE(rowStatusColour(QStringLiteral("ble")), QColor("#34e08a"));
        QVERIFY(device->commands().contains(BmsFrame::heartbeatQuery()));

        QVERIFY(click(QStringLiteral("srcRow_sim")));
        QCOMPARE(ui->model().link()->commStatus(), QStringLiteral("模拟数据"));
        QVERIFY(!ui->model().link()->canCommand());
        QVERIFY(!device->connected());
        QTRY_VERIFY_WITH_TIMEOUT(made->isNull(), kWait);  // the client is deleted, not kept aside
    }

    // A port the system does not list (the emulator's link) is typed into the picker; "应用" opens it
    // and the module's frames bring the source up.
    void typedSerialPortReachesTheModule() {
        EmulatorProcess emulator;
        QVERIFY2(emulator.start({QStringLiteral("--rate"), QStringLiteral("5")}),
                 qPrintable(emulator.lastError()));

        QVERIFY(click(QStringLiteral("srcRow_serial")));
        QCOMPARE(ui->model().link()->commStatus(), QStringLiteral("请先选择串口"));
        QVERIFY(named(QStringLiteral("serialPicker"))->isVisible());

        QQuickItem* combo = named(QStringLiteral("portCombo"));
        QVERIFY(ui->click(UiFixture::childNamed(combo, QStringLiteral("comboText"))));
        QTRY_VERIFY_WITH_TIMEOUT(UiFixture::childNamed(combo, QStringLiteral("comboText"))->hasActiveFocus(),
                                 kWait);
        // Whatever the list put there goes: select it all and type over it.
        QTest::keyClick(ui->window(), Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : emulator.portPath()) QTest::keyClick(ui->window(), c.toLatin1());
        QCOMPARE(combo->property("editText").toString(), emulator.portPath());

        QVERIFY(click(QStringLiteral("portApply")));
        QVERIFY(ui->model().link()->canCommand());
        QVERIFY(openDescriptorsOn(emulator.portPath()) > 0);  // the typed port is the one open

        QTRY_COMPARE_WITH_TIMEOUT(ui->model().link()->commStatus(), QStringLiteral("已连接"), kWait);
        ui->settle(1);
        QCOMPARE(rowStatus(QStringLiteral("serial")), QStringLiteral("已连接"));
        QCOMPARE(rowStatusColour(QStringLiteral("serial")), QColor("#34e08a"));
        QTRY_VERIFY_WITH_TIMEOUT(ui->model().pack()->cellCount() > 0, kWait);
        QVERIFY(emulator.waitForReceived(0x82));
        emulator.stop();
    }

    // The port of the last run stands in the picker at the next start, though the system lists none such.
    void theRememberedPortIsShown() {
        ui.reset();
        const QString port = QStringLiteral("/dev/ttyKBMS-remembered");
        ModelTest::setStoredValue(QStringLiteral("source/serialPort"), port);
        ui = std::make_unique<UiFixture>();
        QVERIFY2(ui->loaded(), "main.qml did not load");
        QVERIFY(ui->showPage(4));
        QCOMPARE(ui->model().link()->serialPort(), port);
        QCOMPARE(named(QStringLiteral("portCombo"))->property("editText").toString(), port);
    }

    // The broker form, filled in as a user would, connects to a real broker; the password goes to the
    // credential store (or memory) and never into a file under the home directory.
    void brokerFormConnectsAndKeepsThePasswordOutOfFiles() {
        MosquittoBroker broker;
        QVERIFY2(broker.start(false), qPrintable(broker.lastError()));
        const MosquittoBroker::Account account = MosquittoBroker::appAccount();

        QVERIFY(click(QStringLiteral("srcRow_mqtt")));
        QTRY_COMPARE_WITH_TIMEOUT(ui->model().link()->commStatus(), MqttClient::noHostText(), kWait);

        typeInto(QStringLiteral("mqttHost"), broker.host());
        typeInto(QStringLiteral("mqttPort"), QString::number(broker.port()));
        typeInto(QStringLiteral("mqttUser"), account.name);
        typeInto(QStringLiteral("mqttPassword"), account.password);
        QVERIFY(click(QStringLiteral("mqttTls")));
        QVERIFY(named(QStringLiteral("mqttTlsWarning"))->isVisible());
        QVERIFY(ui->model().link()->mqttTls());  // nothing applied yet

        QVERIFY(click(QStringLiteral("mqttApply")));
        QCOMPARE(ui->model().link()->mqttHost(), broker.host());
        QCOMPARE(ui->model().link()->mqttPort(), int(broker.port()));
        QVERIFY(!ui->model().link()->mqttTls());
        QCOMPARE(named(QStringLiteral("mqttPassword"))->property("text").toString(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(ui->model().link()->commStatus(), MqttClient::subscribedText(kTopic),
                                  kWait);

        QVERIFY(broker.publish(kTopic, R"({"soc":61.5,"voltage":51.9,"cells":[3.24,3.25,3.26]})"));
        QTRY_COMPARE_WITH_TIMEOUT(ui->model().link()->commStatus(), QStringLiteral("已连接"), kWait);
        ui->settle(1);
        QCOMPARE(rowStatusColour(QStringLiteral("mqtt")), QColor("#34e08a"));
        QCOMPARE(ui->model().pack()->soc(), 61.5);
        QCOMPARE(named(QStringLiteral("mqttPassword"))->property("placeholderText").toString(),
                 QStringLiteral("已保存"));

        // Where a credential store answers, a new reader finds the password there; where none does,
        // the page says it is kept for this run only.
        if (ui->model().link()->mqttPasswordPersistent()) {
            SecretStore reader;
            QSignalSpy read(&reader, &SecretStore::passwordRead);
            reader.readPassword();
            QTRY_COMPARE_WITH_TIMEOUT(read.size(), 1, kWait);
            QCOMPARE(read.at(0).at(0).toString(), account.password);
        } else {
            QVERIFY(named(QStringLiteral("mqttVolatileNote"))->isVisible());
        }
        QCOMPARE(filesContaining(QDir::homePath(), account.password), QStringList());
    }
};

QTEST_MAIN(TstSettingsLinks)
#include "tst_settingslinks.moc"
