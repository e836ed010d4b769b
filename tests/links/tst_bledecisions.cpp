// SPDX-License-Identifier: MIT
// BleClient's decisions on plain data: which device it accepts, which service it opens when FFE0 is not
// there, which characteristics carry the stream and the commands; and its fixed texts and UUIDs.
#include <QTest>

#include "BleClient.h"
#include "BleUuids.h"

namespace {

using Uuids = QList<QBluetoothUuid>;

// QBluetoothUuid widens a 16-bit number onto the Bluetooth base UUID, so these constants compare
// equal to the same UUID built in its long form.
QBluetoothUuid uuid16(quint16 value) { return QBluetoothUuid(value); }

const QBluetoothUuid kFfe0 = uuid16(0xFFE0);
const QBluetoothUuid kFfe1 = uuid16(0xFFE1);
const QBluetoothUuid kFfe2 = uuid16(0xFFE2);
const QBluetoothUuid kFff0 = uuid16(0xFFF0);
const QBluetoothUuid kFff1 = uuid16(0xFFF1);
const QBluetoothUuid kFff2 = uuid16(0xFFF2);
const QBluetoothUuid kGenericAccess = uuid16(0x1800);
const QBluetoothUuid kGenericAttribute = uuid16(0x1801);
const QBluetoothUuid kDeviceInformation = uuid16(0x180A);
// Not on the Bluetooth base UUID, so it has no 16-bit form; it checks that the choice of service
// does not depend on short numbers.
const QBluetoothUuid kCustom128(QStringLiteral("6e400001-b5a3-f393-e0a9-e50e24dcca9e"));

// Handed to acceptsDevice as an argument. The names in its table are spelled out against this
// text, so the two change together.
const QString kPrefix = QStringLiteral("Kestrelon-BMS");

}  // namespace

// Lets a list of characteristics be a test table column and be fetched again. The macro
// specialises a Qt template, so it stands outside the unnamed namespace and ahead of the first
// use.
Q_DECLARE_METATYPE(BleAdapter::Characteristic)

class TestBleDecisions : public QObject {
    Q_OBJECT

private slots:
    // The texts are compared character by character, including the single-character ellipsis and
    // the full-width brackets, so a change of wording has to be made here too.
    void textsAndUuids() {
        QCOMPARE(BleUuids::service(), kFfe0);
        QCOMPARE(BleUuids::notify(), kFfe1);
        QCOMPARE(BleUuids::write(), kFfe2);
        QCOMPARE(BleClient::searchingText(), QStringLiteral("搜索 BLE 设备…"));
        QCOMPARE(BleClient::connectingText(QStringLiteral("X")), QStringLiteral("连接 X …"));
        // An empty name is replaced by a general word for the device, so the text never shows a
        // gap.
        QCOMPARE(BleClient::connectingText({}), QStringLiteral("连接 BMS 设备 …"));
        QCOMPARE(BleClient::discoveringServicesText(), QStringLiteral("发现服务…"));
        QCOMPARE(BleClient::waitingForDataText(), QStringLiteral("BLE 连接中（等待数据…）"));
        QCOMPARE(BleClient::noServicesText(), QStringLiteral("未连接（设备未暴露任何服务）"));
        QCOMPARE(BleClient::noMainServiceText(), QStringLiteral("未连接（未找到服务 FFE0）"));
        QCOMPARE(BleClient::serviceObjectFailedText(), QStringLiteral("未连接（服务对象创建失败）"));
        QCOMPARE(BleClient::noNotifyCharacteristicText(), QStringLiteral("未连接（未找到特征 FFE1）"));
        QCOMPARE(BleClient::connectionLostText(), QStringLiteral("BLE 连接断开（设备复位中）"));
        QCOMPARE(BleClient::searchFailedText(QStringLiteral("E")), QStringLiteral("BLE 搜索失败：E"));
        QCOMPARE(BleClient::errorText(QStringLiteral("E")), QStringLiteral("BLE 错误：E"));
        QCOMPARE(BleClient::notFoundText(), QStringLiteral("未连接（未找到 BLE 设备）"));
        QCOMPARE(BleClient::noAdapterText(), QStringLiteral("未连接（未找到蓝牙适配器）"));
        QCOMPARE(BleClient::adapterOffText(), QStringLiteral("未连接（蓝牙未开启）"));
    }

    // ---- Decisions on data
    // ---------------------------------------------------------------------------------

    void acceptsDevice_data() {
        // Either ground is enough by itself: a name that starts with the prefix, in any letter
        // case, or FFE0 among the advertised services. Column names and types must match the
        // QFETCH lines of the test function.
        QTest::addColumn<QString>("name");
        QTest::addColumn<Uuids>("services");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("name with the prefix") << QStringLiteral("Kestrelon-BMS-01") << Uuids{} << true;
        QTest::newRow("the prefix alone") << kPrefix << Uuids{} << true;
        QTest::newRow("lower case") << QStringLiteral("kestrelon-bms-07") << Uuids{} << true;
        QTest::newRow("upper case") << QStringLiteral("KESTRELON-BMS") << Uuids{} << true;
        QTest::newRow("prefix not at the start") << QStringLiteral("My Kestrelon-BMS") << Uuids{} << false;
        // Nine of the prefix's thirteen characters: a comparison cut to the shorter of the two
        // texts would wrongly accept it.
        QTest::newRow("shorter than the prefix") << QStringLiteral("Kestrelon") << Uuids{} << false;
        QTest::newRow("other device") << QStringLiteral("Phone") << Uuids{kGenericAccess} << false;
        // With a null name the service list decides alone.
        QTest::newRow("nameless, FFE0") << QString() << Uuids{kFfe0} << true;
        // FFE0 stands second, so looking only at the first service would miss it.
        QTest::newRow("other name, FFE0 among others")
            << QStringLiteral("UART") << Uuids{uuid16(0x180F), kFfe0} << true;
        // FFF0 does not get a device accepted, although chooseService takes it once a device
        // reports it.
        QTest::newRow("other name, FFF0") << QStringLiteral("UART") << Uuids{kFff0} << false;
    }
    void acceptsDevice() {
        QFETCH(QString, name);
        QFETCH(Uuids, services);
        QFETCH(bool, accepted);
        QCOMPARE(BleClient::acceptsDevice(name, services, kPrefix), accepted);
    }

    void chooseService_data() {
        QTest::addColumn<Uuids>("reported");
        QTest::addColumn<QBluetoothUuid>("chosen");
        // The two standard services are passed over although they were reported first.
        QTest::newRow("FFE0 after standard services")
            << Uuids{kGenericAccess, kGenericAttribute, kFfe0} << kFfe0;
        QTest::newRow("another 16-bit service") << Uuids{kGenericAccess, kGenericAttribute, kFff0} << kFff0;
        // Device information counts as standard too, so the choice falls on the 128-bit service,
        // ahead of FFF0 behind it.
        QTest::newRow("a 128-bit service") << Uuids{kDeviceInformation, kCustom128, kFff0} << kCustom128;
        // Report order decides between two candidates: FFE0 gets no preference over an FFF0 that
        // comes before it.
        QTest::newRow("first of two candidates") << Uuids{kFff0, kFfe0} << kFff0;
        // With nothing but standard services the first one reported is taken, rather than none.
        QTest::newRow("only standard services")
            << Uuids{kDeviceInformation, kGenericAccess, kGenericAttribute} << kDeviceInformation;
        // An empty report gives a null UUID, which a caller can tell from a real choice.
        QTest::newRow("nothing") << Uuids{} << QBluetoothUuid();
    }
    void chooseService() {
        QFETCH(Uuids, reported);
        QFETCH(QBluetoothUuid, chosen);
        QCOMPARE(BleClient::chooseService(reported), chosen);
    }

    void chooseCharacteristics_data() {
        // The two int columns hold the expected handles, not positions in the list; -1 means that
        // no characteristic fills the role.
        QTest::addColumn<QList<BleAdapter::Characteristic>>("characteristics");
        QTest::addColumn<int>("notify");
        QTest::addColumn<int>("write");
        // Handles start at 10, so a position mistaken for a handle shows.
        const auto list = [](const QList<QPair<QBluetoothUuid, BleAdapter::Properties>>& entries) {
            // The handle is worked out before the entry is appended, so the entries get 10, 11, 12
            // and so on in list order.
            QList<BleAdapter::Characteristic> out;
            for (const auto& [uuid, properties] : entries)
                out.append({uuid, properties, static_cast<int>(10 + out.size())});
            return out;
        };
        // A characteristic that declares no property, so only its UUID can get it chosen.
        const BleAdapter::Properties none;
        // FFE2 has handle 10, FFF1 11 and FFE1 12. FFF1 can notify and comes first, yet FFE1 is
        // taken for its UUID.
        QTest::newRow("by UUID") << list({{kFfe2, BleAdapter::Write},
                                          {kFff1, BleAdapter::Notify},
                                          {kFfe1, BleAdapter::Notify}})
                                 << 12 << 10;
        // FFF1 at handle 10 could fill both roles, but the known UUIDs at 11 and 12 win each of
        // them.
        QTest::newRow("UUID before properties") << list({{kFff1, BleAdapter::Notify | BleAdapter::Write},
                                                         {kFfe1, BleAdapter::Notify},
                                                         {kFfe2, BleAdapter::Write}})
                                                << 11 << 12;
        // FFE1 is taken without the notify property, even with a notifying FFF1 beside it. Nothing
        // here can write, so that role stays at -1.
        QTest::newRow("FFE1 by UUID whatever its properties")
            << list({{kFff1, BleAdapter::Notify}, {kFfe1, none}}) << 11 << -1;
        QTest::newRow("by properties")
            << list({{uuid16(0xFFF3), none}, {kFff1, BleAdapter::Notify}, {kFff2, BleAdapter::Write}}) << 11
            << 12;
        // Indicate serves as well as notify, and write without response as well as write.
        QTest::newRow("indicate, write without response")
            << list({{kFff2, BleAdapter::WriteNoResponse}, {kFff1, BleAdapter::Indicate}}) << 11 << 10;
        // Handles 11 and 13 would fit too, but the earlier one of each kind is kept.
        QTest::newRow("first of each kind") << list({{kFff1, BleAdapter::Notify},
                                                     {uuid16(0xFFF4), BleAdapter::Notify},
                                                     {kFff2, BleAdapter::Write},
                                                     {uuid16(0xFFF5), BleAdapter::Write}})
                                            << 10 << 12;
        QTest::newRow("one for both roles")
            << list({{kFff1, BleAdapter::Notify | BleAdapter::Write}}) << 10 << 10;
        // The roles are settled separately: FFE1 is found by UUID, while the missing FFE2 is
        // replaced by the first writable characteristic, at handle 10.
        QTest::newRow("FFE1 by UUID, writing by properties")
            << list({{kFff2, BleAdapter::Write}, {kFfe1, BleAdapter::Notify}}) << 11 << 10;
        // A missing notify role does not cancel the write role.
        QTest::newRow("nothing to notify") << list({{kFfe2, BleAdapter::Write}}) << -1 << 10;
        QTest::newRow("no characteristics") << list({}) << -1 << -1;
    }
    void chooseCharacteristics() {
        QFETCH(QList<BleAdapter::Characteristic>, characteristics);
        QFETCH(int, notify);
        QFETCH(int, write);
        const BleClient::Roles roles = BleClient::chooseCharacteristics(characteristics);
        QCOMPARE(roles.notify, notify);
        QCOMPARE(roles.write, write);
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestBleDecisions)
#include "tst_bledecisions.moc"
