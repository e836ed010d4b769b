// SPDX-License-Identifier: MIT
// BleClient on a scripted module (FakeBleDevice): each step of the search, the connection, the service
// and characteristic set-up and the notified byte stream, and what the client says and writes at each.
// Everything the client emits goes into one log, so the order of statuses, frames, down() and
// unreachable() is checked as well as their content.
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

#include "BleClient.h"
#include "FakeBleDevice.h"
#include "QtBleAdapter.h"

namespace {

using Characteristics = QList<FakeBleDevice::Characteristic>;
using Uuids = QList<QBluetoothUuid>;

// The bytes are written in spaced groups, and the spaces are removed before decoding.
QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// The constructor places the 16-bit value into the Bluetooth base UUID, so 0xFFE0 compares equal
// to the same service given in its long form.
QBluetoothUuid uuid16(quint16 value) { return QBluetoothUuid(value); }

const QBluetoothUuid kFfe0 = uuid16(0xFFE0);
const QBluetoothUuid kFfe1 = uuid16(0xFFE1);
const QBluetoothUuid kFfe2 = uuid16(0xFFE2);
const QBluetoothUuid kFff0 = uuid16(0xFFF0);
const QBluetoothUuid kFff1 = uuid16(0xFFF1);
const QBluetoothUuid kFff2 = uuid16(0xFFF2);
// Generic Access and Generic Attribute are standard services found on ordinary Bluetooth LE
// devices. They serve as entries the client should pass over when it looks for a data service.
const QBluetoothUuid kGenericAccess = uuid16(0x1800);
const QBluetoothUuid kGenericAttribute = uuid16(0x1801);
// Lies outside the Bluetooth base range and so has no 16-bit short form.
const QBluetoothUuid kCustom128(QStringLiteral("6e400001-b5a3-f393-e0a9-e50e24dcca9e"));

// In these three frames the byte after AA 55 equals the number of bytes between it and the last
// two: 01 makes 6 bytes in total, 03 makes 8. The split and damage tests below rely on these
// positions.
const QByteArray kStartFrame = hex("AA 55 01 10 31 B0");
const QByteArray kStatusQuery = hex("AA 55 01 15 F1 B3");
const QByteArray kControlFrame = hex("AA 55 03 14 02 00 55 3D");

// The prefix matches several modules, `kModule` being one of them; tests on choosing and on
// reconnecting use other names with the same prefix.
const QString kPrefix = QStringLiteral("Kestrelon-BMS");
const QString kModule = QStringLiteral("Kestrelon-BMS-01");

// Zero bytes contain neither AA nor 55, so noise cannot form a header by itself or with its
// neighbours.
QByteArray noise(qsizetype size) { return QByteArray(size, '\0'); }

// The log form of a frame, such as "frame aa 55 01 15 f1 b3"; the leading word keeps it apart from
// status texts.
QString frameEntry(const QByteArray& frame) {
    return QStringLiteral("frame ") + QString::fromLatin1(frame.toHex(' '));
}

// `toUInt16` sets the flag to false when the UUID has no short form; the full text is used then.
QString uuidText(const QBluetoothUuid& uuid) {
    bool isShort = false;
    const quint16 value = uuid.toUInt16(&isShort);
    return isShort ? QString::number(value, 16) : uuid.toString(QUuid::WithoutBraces);
}

// "descriptor ffe1 01 00", "characteristic ffe2 aa 55 01 10 31 b0".
QStringList describe(const QList<FakeBleDevice::Write>& writes) {
    QStringList out;
    for (const FakeBleDevice::Write& w : writes) {
        // The three texts are put in by one `arg` call, so nothing inside one of them can be taken
        // for a placeholder.
        out.append(QStringLiteral("%1 %2 %3")
                       .arg(w.target == FakeBleDevice::Target::Descriptor ? QStringLiteral("descriptor")
                                                                          : QStringLiteral("characteristic"),
                            uuidText(w.characteristic), QString::fromLatin1(w.bytes.toHex(' '))));
    }
    return out;
}

// 01 00 is the value 1 with its low byte first, which in the Bluetooth standard switches
// notifications on when written to the client configuration descriptor.
const QString kSubscribeWrite = QStringLiteral("descriptor ffe1 01 00");
// `kStartFrame` in the form that `describe` gives it; the two have to change together.
const QString kStartWrite = QStringLiteral("characteristic ffe2 aa 55 01 10 31 b0");

// The last value of each entry says whether the characteristic has a configuration descriptor,
// without which there is nothing to write the subscription to.
Characteristics moduleCharacteristics() {
    return {{kFfe1, BleAdapter::Notify, true}, {kFfe2, BleAdapter::Write, false}};
}

// How far a client has come with a scripted module.
enum class Stage { Idle, Searching, Connecting, DiscoveringServices, DiscoveringDetails, Streaming };

// One step of a scripted module.
enum class Drive { Advertise, EndSearch, Details, TwoFrames, Drop };

// A client on a fresh scripted module whose FFE0 holds FFE1 (notify) and FFE2 (write), and one log of
// everything the client emits. `onEntry` runs after each entry is logged (to act from a handler).
struct Rig {
    Rig() {
        device->setServiceCharacteristics(kFfe0, moduleCharacteristics());
        QObject::connect(&client, &Link::status,
                         [this](const QString& text, const QString&, LinkStatus::Kind kind) {
                             kinds.append(kind);
                             add(text);
                         });
        QObject::connect(&client, &Link::frameReceived, [this](const QByteArray& f) { add(frameEntry(f)); });
        QObject::connect(&client, &Link::down, [this] { add(QStringLiteral("down")); });
        QObject::connect(&client, &Link::unreachable, [this] { add(QStringLiteral("unreachable")); });
        QObject::connect(&client, &Link::opened, [this] { add(QStringLiteral("opened")); });
    }

    QList<LinkStatus::Kind> kinds;  // of every status, in order

    void add(const QString& entry) {
        // Logged before the hook runs, so that an entry on which a handler stops the client is
        // still in the log, followed by whatever wrongly comes after it.
        log.append(entry);
        // Most tests set no hook, and calling an empty std::function would throw.
        if (onEntry) onEntry(entry);
    }

    // Plays the module's part up to the given stage and stops before the next step. It begins with
    // `open()` each time and does not continue from an earlier stage, so after a drop or a stop a
    // second call runs a whole new attempt.
    void advanceTo(Stage stage) {
        if (stage == Stage::Idle) return;
        client.open();
        if (stage == Stage::Searching) return;
        device->advertise(kModule, {kFfe0});
        if (stage == Stage::Connecting) return;
        device->acceptConnection();
        if (stage == Stage::DiscoveringServices) return;
        // Generic Access comes first, so the client has to pick FFE0 out of the list and cannot
        // just take the first service.
        device->reportServices({kGenericAccess, kFfe0});
        device->finishServiceDiscovery();
        if (stage == Stage::DiscoveringDetails) return;
        device->finishDetails();
    }

    // Must stay in front of `client`, whose initialiser asks the device for its adapter. Members
    // are destroyed in reverse, so the client goes before the rig lets go of the device.
    std::shared_ptr<FakeBleDevice> device = std::make_shared<FakeBleDevice>();
    BleClient client{kPrefix, device->makeAdapter()};
    QStringList log;
    // May call back into the client while that is still emitting; the tests on stopping from a
    // handler depend on this.
    std::function<void(const QString&)> onEntry;
};

// The statuses of an undisturbed attempt, in order: searching, connecting, discovering services,
// connected and waiting for data. It holds no frames, since the scripted module sends none by
// itself.
const QStringList kStreamingLog = {
    QStringLiteral("搜索 BLE 设备…"),
    QStringLiteral("连接 Kestrelon-BMS-01 …"),
    QStringLiteral("发现服务…"),
    QStringLiteral("BLE 连接中（等待数据…）"),
};

// Every step a module could still take; after stop() none of them may reach the owner.
void playEverything(FakeBleDevice& device) {
    // Begins with a matching advertisement, because a client that still listened would connect
    // again and make the later steps effective. FFE0 and FFF0 are both offered, so neither the
    // direct choice nor the fallback can hide behind a missing service.
    device.advertise(kModule, {kFfe0});
    device.acceptConnection();
    device.reportServices({kFfe0, kFff0});
    device.finishServiceDiscovery();
    device.finishDetails();
    device.notify(kStatusQuery);
    device.controllerError(QStringLiteral("late"));
    device.dropConnection();
    device.finishSearch();
    device.failSearch(QStringLiteral("late"));
}

}  // namespace

Q_DECLARE_METATYPE(Stage)
Q_DECLARE_METATYPE(Drive)
Q_DECLARE_METATYPE(BleAdapter::State)
Q_DECLARE_METATYPE(FakeBleDevice::Characteristic)

class TestBleClient : public QObject {
    Q_OBJECT

private slots:
    // ---- Search and acceptance
    // -------------------------------------------------------------------------------

    void acceptance_data() {
        // `names` and `services` belong together by index: entry i of each describes the i-th
        // device that advertises.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<Uuids>>("services");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QStringList>("connectTargets");
        // The match ignores case, as the lower-case name shows. The third device fits even better,
        // with name and FFE0, but comes too late: the first match ends the search.
        QTest::newRow("first of two matches")
            << QStringList{QStringLiteral("Phone"), QStringLiteral("kestrelon-bms-07"), kModule}
            << QList<Uuids>{{}, {}, {kFfe0}}
            << QStringList{QStringLiteral("搜索 BLE 设备…"), QStringLiteral("连接 kestrelon-bms-07 …")}
            << QStringList{QStringLiteral("kestrelon-bms-07")};
        // Without a name the advertised FFE0 is enough. The status then uses a general wording,
        // and the connect target is recorded with an empty name.
        QTest::newRow("nameless module advertising FFE0")
            << QStringList{QString(), kModule} << QList<Uuids>{{kFfe0}, {}}
            << QStringList{QStringLiteral("搜索 BLE 设备…"), QStringLiteral("连接 BMS 设备 …")}
            << QStringList{QString()};
        // Advertising FFF0 does not count here, although FFF0 may serve as the fallback once a
        // connected module has no FFE0.
        QTest::newRow("nothing of ours")
            << QStringList{QStringLiteral("Phone"), QStringLiteral("Band")} << QList<Uuids>{{}, {kFff0}}
            << QStringList{QStringLiteral("搜索 BLE 设备…")} << QStringList{};
    }
    void acceptance() {
        QFETCH(QStringList, names);
        QFETCH(QList<Uuids>, services);
        QFETCH(QStringList, log);
        QFETCH(QStringList, connectTargets);
        Rig rig;
        rig.client.open();
        QVERIFY(rig.device->searchRunning());
        // Devices keep advertising after a match, which shows that later ones change neither the
        // log nor the target.
        for (int i = 0; i < names.size(); ++i) rig.device->advertise(names.at(i), services.at(i));
        QCOMPARE(rig.log, log);
        QCOMPARE(rig.device->connectTargets(), connectTargets);
        // The search runs on exactly as long as nothing was accepted.
        QCOMPARE(rig.device->searchRunning(), connectTargets.isEmpty());
        QCOMPARE(rig.device->searchesStarted(), 1);
    }

    // The attempt ends with unreachable() after its status, so the owner can retry; a retry searches again.
    void unreachable_data() {
        // Rows with the adapter absent or off log no searching status: the state is checked before
        // a search begins, and the attempt ends inside `open()`.
        QTest::addColumn<BleAdapter::State>("adapterState");
        QTest::addColumn<QString>("searchError");  // null: the search ends without an error
        QTest::addColumn<QStringList>("log");
        const QString searching = QStringLiteral("搜索 BLE 设备…");
        QTest::newRow("search ends empty")
            << BleAdapter::State::On << QString()
            << QStringList{searching, QStringLiteral("未连接（未找到 BLE 设备）"),
                           QStringLiteral("unreachable")};
        QTest::newRow("search fails")
            << BleAdapter::State::On << QStringLiteral("蓝牙服务不可用")
            << QStringList{searching, QStringLiteral("BLE 搜索失败：蓝牙服务不可用"),
                           QStringLiteral("unreachable")};
        QTest::newRow("no adapter") << BleAdapter::State::Absent << QString()
                                    << QStringList{QStringLiteral("未连接（未找到蓝牙适配器）"),
                                                   QStringLiteral("unreachable")};
        QTest::newRow("adapter off") << BleAdapter::State::PoweredOff << QString()
                                     << QStringList{QStringLiteral("未连接（蓝牙未开启）"),
                                                    QStringLiteral("unreachable")};
    }
    void unreachable() {
        QFETCH(BleAdapter::State, adapterState);
        QFETCH(QString, searchError);
        QFETCH(QStringList, log);
        Rig rig;
        rig.device->setAdapterState(adapterState);
        rig.client.open();
        // Tells a null string from an empty one, so null can stand for a normal end. In the rows
        // without a usable adapter no search is running, and this call must add nothing to the
        // log.
        if (searchError.isNull())
            rig.device->finishSearch();
        else
            rig.device->failSearch(searchError);
        QCOMPARE(rig.log, log);
        QVERIFY(!rig.device->searchRunning());
        // One search with a working adapter, none otherwise.
        QCOMPARE(rig.device->searchesStarted(), adapterState == BleAdapter::State::On ? 1 : 0);

        // Nothing of the ended attempt is heard any more; the owner's retry starts a new search.
        rig.log.clear();
        rig.device->setAdapterState(BleAdapter::State::On);
        // A perfect match, but the attempt is over: without a new `open()` it must be ignored.
        rig.device->advertise(kModule, {kFfe0});
        QVERIFY(rig.log.isEmpty());
        // Calls `open()` again, now with the adapter on, and must get through to streaming with
        // nothing carried over from the failure.
        rig.advanceTo(Stage::Streaming);
        QCOMPARE(rig.log, kStreamingLog);
    }

    // ---- Connection and services
    // -------------------------------------------------------------------------------

    void streamingSequence() {
        Rig rig;
        rig.advanceTo(Stage::Streaming);
        QCOMPARE(rig.log, kStreamingLog);
        QCOMPARE(rig.device->connectTargets(), QStringList{kModule});
        QCOMPARE(rig.device->openedServices(), Uuids{kFfe0});
        // The order matters: a module may answer the start frame at once, and an answer sent
        // before the subscription would not be delivered.
        QCOMPARE(describe(rig.device->writes()), (QStringList{kSubscribeWrite, kStartWrite}));
        QVERIFY(rig.device->streaming());
        // Checked on a client that is fully connected, so the false answer is not due to a missing
        // connection.
        QVERIFY(!rig.client.fullLiveLayout());

        // A search that already found its device says nothing when the stack ends it.
        rig.device->finishSearch();
        QCOMPARE(rig.log, kStreamingLog);
    }

    void ffe0OpensBeforeDiscoveryEnds() {
        Rig rig;
        rig.advanceTo(Stage::DiscoveringServices);
        // FFE0 is opened as soon as it is reported; the end of the discovery has not been
        // signalled yet at the checks below.
        rig.device->reportServices({kGenericAccess, kFfe0});
        QCOMPARE(rig.device->openedServices(), Uuids{kFfe0});
        QCOMPARE(rig.device->detailRequests(), 1);
        // A further service and the end of discovery must neither open a second service nor
        // request the details again, or the set-up would run twice.
        rig.device->reportServices({kFff0});
        rig.device->finishServiceDiscovery();
        QCOMPARE(rig.device->openedServices(), Uuids{kFfe0});
        QCOMPARE(rig.device->detailRequests(), 1);
        // Still the status from before: finding FFE0 is not announced, unlike a fallback.
        QCOMPARE(rig.log.last(), QStringLiteral("发现服务…"));
    }

    void serviceChoice_data() {
        QTest::addColumn<Uuids>("services");
        QTest::addColumn<QStringList>("statuses");  // after "发现服务…"
        QTest::addColumn<Uuids>("opened");
        const QString noFfe0 = QStringLiteral("未连接（未找到服务 FFE0）");
        // The statuses column stays empty here, since the expected service calls for no message.
        QTest::newRow("FFE0") << Uuids{kGenericAccess, kFfe0, kGenericAttribute} << QStringList{}
                              << Uuids{kFfe0};
        // Both generic services are listed first and still skipped. The status about the missing
        // FFE0 is given even though the connection carries on with FFF0.
        QTest::newRow("fallback to FFF0")
            << Uuids{kGenericAccess, kGenericAttribute, kFff0} << QStringList{noFfe0} << Uuids{kFff0};
        // A service with a vendor's long UUID is accepted as a fallback just like a 16-bit one.
        QTest::newRow("fallback to a 128-bit service")
            << Uuids{kGenericAccess, kCustom128} << QStringList{noFfe0} << Uuids{kCustom128};
        // With nothing better on offer the first service in the list is taken, here Generic
        // Attribute because it was reported before Generic Access.
        QTest::newRow("only standard services")
            << Uuids{kGenericAttribute, kGenericAccess} << QStringList{noFfe0} << Uuids{kGenericAttribute};
        // Nothing can be opened, so no details are requested, and the status differs from the one
        // for a missing FFE0.
        QTest::newRow("no services") << Uuids{} << QStringList{QStringLiteral("未连接（设备未暴露任何服务）")}
                                     << Uuids{};
    }
    void serviceChoice() {
        QFETCH(Uuids, services);
        QFETCH(QStringList, statuses);
        QFETCH(Uuids, opened);
        Rig rig;
        rig.advanceTo(Stage::DiscoveringServices);
        // Drops the statuses of the search and the connection, so the comparison sees just what
        // the choice of service adds.
        rig.log.clear();
        rig.device->reportServices(services);
        rig.device->finishServiceDiscovery();
        QCOMPARE(rig.log, statuses);
        QCOMPARE(rig.device->openedServices(), opened);
        // One request per opened service: 1 in the rows that open something, 0 in the row without
        // services.
        QCOMPARE(rig.device->detailRequests(), static_cast<int>(opened.size()));
        QVERIFY(rig.device->connected());  // a stalled connection stays open
    }

    void fallbackServiceCarriesTheStream() {
        Rig rig;
        // The writable characteristic is listed first, so the roles have to be found from the
        // properties and not from the position.
        rig.device->setServiceCharacteristics(
            kFff0, {{kFff2, BleAdapter::Write, false}, {kFff1, BleAdapter::Notify, true}});
        rig.advanceTo(Stage::DiscoveringServices);
        rig.device->reportServices({kGenericAccess, kGenericAttribute, kFff0});
        rig.device->finishServiceDiscovery();
        rig.device->finishDetails();
        QCOMPARE(describe(rig.device->writes()),
                 (QStringList{QStringLiteral("descriptor fff1 01 00"),
                              QStringLiteral("characteristic fff2 aa 55 01 10 31 b0")}));
        rig.device->notify(kStatusQuery);
        // Skips the two entries for searching and connecting. The status about the missing FFE0
        // stays in the log but does not keep the stream from running.
        QCOMPARE(rig.log.mid(2),
                 (QStringList{QStringLiteral("发现服务…"), QStringLiteral("未连接（未找到服务 FFE0）"),
                              QStringLiteral("BLE 连接中（等待数据…）"), frameEntry(kStatusQuery)}));
    }

    void serviceObjectRefused() {
        Rig rig;
        // The module does report FFE0, but the adapter cannot supply an object for it. This is a
        // different failure from a service that is absent, and it has its own status.
        rig.device->refuseServiceObject(kFfe0);
        rig.advanceTo(Stage::DiscoveringServices);
        rig.log.clear();
        rig.device->reportServices({kFfe0});
        QCOMPARE(rig.log, QStringList{QStringLiteral("未连接（服务对象创建失败）")});
        QVERIFY(rig.device->openedServices().isEmpty());
        QCOMPARE(rig.device->detailRequests(), 0);
        QVERIFY(rig.device->connected());
        // The connection is still up but has no characteristic to write to, so sending must be a
        // harmless no-op.
        rig.client.send(kStatusQuery);
        QVERIFY(rig.device->writes().isEmpty());
    }

    // The set-up: which characteristics are used, what is written to them, and that it runs once.
    void characteristicSetUp_data() {
        QTest::addColumn<Characteristics>("characteristics");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<LinkStatus::Kind>("kind");
        const QString waiting = QStringLiteral("BLE 连接中（等待数据…）");
        QTest::newRow("FFE1 and FFE2") << moduleCharacteristics() << waiting
                                       << QStringList{kSubscribeWrite, kStartWrite} << LinkStatus::Kind::Info;
        QTest::newRow("no configuration descriptor")
            << Characteristics{{kFfe1, BleAdapter::Notify, false}, {kFfe2, BleAdapter::Write, false}}
            << waiting << QStringList{kStartWrite} << LinkStatus::Kind::Info;
        QTest::newRow("nothing to write to") << Characteristics{{kFfe1, BleAdapter::Notify, true}} << waiting
                                             << QStringList{kSubscribeWrite} << LinkStatus::Kind::Info;
        QTest::newRow("one characteristic for both")
            << Characteristics{{kFff1, BleAdapter::Notify | BleAdapter::Write, true}} << waiting
            << QStringList{QStringLiteral("descriptor fff1 01 00"),
                           QStringLiteral("characteristic fff1 aa 55 01 10 31 b0")}
            << LinkStatus::Kind::Info;
        QTest::newRow("indicate and write without response")
            << Characteristics{{kFff2, BleAdapter::WriteNoResponse, false},
                               {kFff1, BleAdapter::Indicate, true}}
            << waiting
            << QStringList{QStringLiteral("descriptor fff1 01 00"),
                           QStringLiteral("characteristic fff2 aa 55 01 10 31 b0")}
            << LinkStatus::Kind::Info;
        QTest::newRow("nothing notifies")
            << Characteristics{{kFfe2, BleAdapter::Write, false}, {uuid16(0xFFF3), {}, true}}
            << QStringLiteral("未连接（未找到特征 FFE1）") << QStringList{} << LinkStatus::Kind::Failure;
    }
    void characteristicSetUp() {
        QFETCH(Characteristics, characteristics);
        QFETCH(QString, status);
        QFETCH(QStringList, writes);
        QFETCH(LinkStatus::Kind, kind);
        Rig rig;
        rig.device->setServiceCharacteristics(kFfe0, characteristics);
        rig.advanceTo(Stage::DiscoveringDetails);
        rig.log.clear();
        rig.kinds.clear();
        rig.device->finishDetails();
        QCOMPARE(rig.log, QStringList{status});
        QCOMPARE(rig.kinds, QList<LinkStatus::Kind>{kind});
        QCOMPARE(describe(rig.device->writes()), writes);

        // A service that reports its details again changes nothing.
        rig.device->finishDetails();
        QCOMPARE(rig.log, QStringList{status});
        QCOMPARE(describe(rig.device->writes()), writes);
    }

    // ---- The notified byte stream
    // ----------------------------------------------------------------------------

    void frames_data() {
        QTest::addColumn<QList<QByteArray>>("notifications");
        QTest::addColumn<QList<int>>("framesAfterEach");
        QTest::addColumn<QList<QByteArray>>("frames");
        // Changes a byte of the content from 02 to 03 and leaves the last two bytes alone, so the
        // frame keeps its length but no longer passes its check. The copy is needed because
        // `replace` works in place.
        const QByteArray damaged = QByteArray(kControlFrame).replace(4, 1, "\x03");
        const QByteArray s = kStatusQuery;
        QTest::newRow("one frame") << QList<QByteArray>{s} << QList<int>{1} << QList<QByteArray>{s};
        QTest::newRow("two frames in one notification")
            << QList<QByteArray>{s + kControlFrame} << QList<int>{2} << QList<QByteArray>{s, kControlFrame};
        // Pieces of 2, 3 and 3 bytes: the header alone, then the length with two bytes of content,
        // then the rest. The column of counts is cumulative, hence 0, 0, 1.
        QTest::newRow("split over three")
            << QList<QByteArray>{kControlFrame.left(2), kControlFrame.mid(2, 3), kControlFrame.mid(5)}
            << QList<int>{0, 0, 1} << QList<QByteArray>{kControlFrame};
        // A lone AA at the end of a notification may be half a header, so it has to be kept for
        // the next one.
        QTest::newRow("split inside the header")
            << QList<QByteArray>{s.left(1), s.mid(1)} << QList<int>{0, 1} << QList<QByteArray>{s};
        // The junk holds an AA and a 55, but not next to each other, so neither may count as a
        // header.
        QTest::newRow("bytes before the header")
            << QList<QByteArray>{hex("00 13 AA 37 55") + s} << QList<int>{1} << QList<QByteArray>{s};
        QTest::newRow("damaged frame, then a good one") << QList<QByteArray>{damaged + kControlFrame}
                                                        << QList<int>{1} << QList<QByteArray>{kControlFrame};
        // Read from the false header, length 02 makes a frame of 7 bytes that reaches 4 bytes into
        // the real one. After the failed check the search must resume just behind the false start;
        // skipping all 7 bytes would lose the real header.
        QTest::newRow("false header overlapping a frame")
            << QList<QByteArray>{hex("AA 55 02") + s} << QList<int>{1} << QList<QByteArray>{s};

        // Above 8192 bytes only the newest 1024 stay, before frames are looked for.
        QTest::newRow("8192 bytes are kept")
            << QList<QByteArray>{s + noise(8192 - 6)} << QList<int>{1} << QList<QByteArray>{s};
        // One byte more and the cut comes first: just the last 1024 bytes remain, and the complete
        // frame at the front is gone before it is looked for.
        QTest::newRow("8193 bytes are cut")
            << QList<QByteArray>{s + noise(8193 - 6)} << QList<int>{0} << QList<QByteArray>{};
        // 9006 bytes in one notification; the frame sits in the last 6 and so lies within the 1024
        // that are kept.
        QTest::newRow("a frame among the newest bytes survives the cut")
            << QList<QByteArray>{noise(9000) + s} << QList<int>{1} << QList<QByteArray>{s};
        // The header split over two notifications keeps the noise before it in the buffer.
        QTest::newRow("noise accumulates up to the ceiling")
            << QList<QByteArray>{noise(5000) + s.left(1), s.mid(1) + noise(2000)} << QList<int>{0, 1}
            << QList<QByteArray>{s};
        // 8001 bytes are kept at first. The second part brings 5 + 1018 more, 9024 in total, and
        // the newest 1024 are exactly the 6 bytes of the frame and the 1018 of noise.
        QTest::newRow("a frame starting 1024 bytes from the end stays")
            << QList<QByteArray>{noise(8000) + s.left(1), s.mid(1) + noise(1024 - 6)} << QList<int>{0, 1}
            << QList<QByteArray>{s};
        // With 1019 bytes of noise the newest 1024 begin at the second byte of the frame. Its AA
        // is lost, so what remains cannot be recognised.
        QTest::newRow("one byte further back it is cut")
            << QList<QByteArray>{noise(8000) + s.left(1), s.mid(1) + noise(1024 - 5)} << QList<int>{0, 0}
            << QList<QByteArray>{};
    }
    void frames() {
        QFETCH(QList<QByteArray>, notifications);
        QFETCH(QList<int>, framesAfterEach);
        QFETCH(QList<QByteArray>, frames);
        Rig rig;
        rig.advanceTo(Stage::Streaming);
        rig.log.clear();
        QSignalSpy received(&rig.client, &Link::frameReceived);
        for (int i = 0; i < notifications.size(); ++i) {
            rig.device->notify(notifications.at(i));
            // Counts are compared after each notification, so a frame delivered too early or held
            // back too long fails at the step where it happens.
            QCOMPARE(received.size(), framesAfterEach.at(i));
        }
        QStringList expected;
        for (const QByteArray& f : frames) expected.append(frameEntry(f));
        // The whole log is compared and not just the frames: noise and damaged data must not
        // produce a status either.
        QCOMPARE(rig.log, expected);
    }

    // ---- Sending
    // ----------------------------------------------------------------------------------------------

    void send_data() {
        // Commands need a finished set-up. At each earlier stage the frame is dropped without a
        // write, and so is an empty frame while streaming.
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("written");
        QTest::newRow("idle") << Stage::Idle << kControlFrame << false;
        QTest::newRow("searching") << Stage::Searching << kControlFrame << false;
        QTest::newRow("connecting") << Stage::Connecting << kControlFrame << false;
        QTest::newRow("discovering services") << Stage::DiscoveringServices << kControlFrame << false;
        QTest::newRow("discovering details") << Stage::DiscoveringDetails << kControlFrame << false;
        QTest::newRow("streaming, empty frame") << Stage::Streaming << QByteArray() << false;
        QTest::newRow("streaming") << Stage::Streaming << kControlFrame << true;
    }
    void send() {
        QFETCH(Stage, stage);
        QFETCH(QByteArray, frame);
        QFETCH(bool, written);
        Rig rig;
        rig.advanceTo(stage);
        // Streaming has already caused two writes, the subscription and the start frame, so just
        // those added by `send` are looked at.
        const QStringList before = describe(rig.device->writes());
        rig.client.send(frame);
        const QStringList after = describe(rig.device->writes());
        QCOMPARE(after.mid(before.size()),
                 written ? QStringList{QStringLiteral("characteristic ffe2 aa 55 03 14 02 00 55 3d")}
                         : QStringList{});
    }

    // ---- Ends of a connection
    // -----------------------------------------------------------------------------------

    void stopIsSilent_data() {
        // The number of disconnect requests follows from the stage: a search has no connection to
        // end, while a connection that is still being made has to be cancelled just like a
        // finished one.
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<bool>("adapterReportsOwnDisconnect");
        QTest::addColumn<int>("disconnectRequests");
        QTest::newRow("searching") << Stage::Searching << true << 0;
        QTest::newRow("connecting") << Stage::Connecting << true << 1;
        QTest::newRow("discovering services") << Stage::DiscoveringServices << true << 1;
        QTest::newRow("discovering details") << Stage::DiscoveringDetails << true << 1;
        QTest::newRow("streaming") << Stage::Streaming << true << 1;
        // Some adapters may report a disconnect that the client asked for and others may not. The
        // client has to stay silent in the first case and must not wait for the report in the
        // second.
        QTest::newRow("streaming, adapter quiet on own disconnect") << Stage::Streaming << false << 1;
    }
    void stopIsSilent() {
        QFETCH(Stage, stage);
        QFETCH(bool, adapterReportsOwnDisconnect);
        QFETCH(int, disconnectRequests);
        Rig rig;
        rig.device->setReportsOwnDisconnect(adapterReportsOwnDisconnect);
        rig.advanceTo(stage);
        rig.device->notify(kStatusQuery.left(3));  // a frame begun before the stop
        rig.log.clear();
        // Taken as baselines, since the stages before have caused different numbers of writes and
        // connection requests.
        const qsizetype writes = rig.device->writes().size();
        const int connects = rig.device->connectRequests();

        rig.client.close();
        QVERIFY(!rig.device->searchRunning());
        QVERIFY(!rig.device->connected());
        QCOMPARE(rig.device->disconnectRequests(), disconnectRequests);
        // The module carries on as if nothing had happened. The empty log and the unchanged counts
        // below show that the stopped client neither reports nor reacts.
        playEverything(*rig.device);
        rig.client.send(kControlFrame);
        // Prints the unexpected entries on failure; the bare check would just say that the log is
        // not empty.
        QVERIFY2(rig.log.isEmpty(), qPrintable(rig.log.join(QLatin1Char('|'))));
        QCOMPARE(rig.device->writes().size(), writes);
        QCOMPARE(rig.device->connectRequests(), connects);

        // A new start is a fresh attempt: the begun frame is gone with the old connection.
        rig.advanceTo(Stage::Streaming);
        // These three bytes would complete the AA 55 01 from before the stop. If the old buffer
        // had survived, a status frame would show up in front of the control frame.
        rig.device->notify(kStatusQuery.mid(3));
        rig.device->notify(kControlFrame);
        QCOMPARE(rig.log, kStreamingLog + QStringList{frameEntry(kControlFrame)});
    }

    // Reconnections go back to the module first reached: another one in range with the same prefix (a
    // second pack on the bench) is never connected to, let alone given its commands.
    void reconnectionsStayWithTheFirstModule() {
        Rig rig;
        rig.advanceTo(Stage::Streaming);
        // True while streaming and false right after the drop, so an owner can ask before it
        // sends.
        QVERIFY(rig.client.carriesCommands());
        rig.device->dropConnection();
        QVERIFY(!rig.client.carriesCommands());
        const int connects = rig.device->connectRequests();
        rig.client.open();
        // This module would be accepted by a new client, by its prefix as well as by FFE0. Here it
        // is refused because the client remembers the module it reached first.
        rig.device->advertise(QStringLiteral("Kestrelon-BMS-02"), {kFfe0});
        QCOMPARE(rig.device->connectRequests(), connects);
        // Refusing the other module does not end the attempt; the search goes on until the known
        // one appears.
        QVERIFY(rig.client.attemptInProgress());
        rig.device->advertise(kModule, {kFfe0});
        QCOMPARE(rig.device->connectRequests(), connects + 1);
        QCOMPARE(rig.device->connectTargets().constLast(), kModule);
    }

    // The steps an attempt takes are counted, so that an owner can tell a moving attempt from one that
    // stands still, whatever status texts it repeats.
    void attemptStepsCountProgressOnly() {
        Rig rig;
        // A client that was not opened yet has taken no step.
        QCOMPARE(rig.client.attemptSteps(), quint64(0));
        QVERIFY(!rig.client.attemptInProgress());
        rig.advanceTo(Stage::Searching);
        const quint64 searching = rig.client.attemptSteps();
        QVERIFY(rig.client.attemptInProgress());
        rig.device->advertise(kModule, {kFfe0});
        // Just the growth is checked and not by how much, so the steps between two stages may be
        // divided differently without breaking the test.
        QVERIFY(rig.client.attemptSteps() > searching);
        rig.device->acceptConnection();
        const quint64 connected = rig.client.attemptSteps();
        // Each error yields a status text but moves nothing forward. Counting them would make a
        // stuck attempt look alive.
        rig.device->controllerError(QStringLiteral("again"));
        rig.device->controllerError(QStringLiteral("and again"));
        QCOMPARE(rig.client.attemptSteps(), connected);
    }

    void connectionLost() {
        Rig rig;
        rig.advanceTo(Stage::Streaming);
        // Half a frame is in the buffer when the connection drops; it is needed for the check on
        // leftovers at the end.
        rig.device->notify(kStatusQuery.left(3));
        rig.log.clear();
        rig.device->dropConnection();
        // The status comes before `down`, so an owner that restarts from `down` does not see the
        // old text after the new attempt has begun.
        QCOMPARE(rig.log,
                 (QStringList{QStringLiteral("BLE 连接断开（设备复位中）"), QStringLiteral("down")}));
        QVERIFY(!rig.device->connected());

        // Nothing is left to write to or to report from.
        const qsizetype writes = rig.device->writes().size();
        rig.client.send(kControlFrame);
        QCOMPARE(rig.device->writes().size(), writes);
        // A second loss and a late error on a connection that is already gone: the log must stay
        // at its two entries.
        rig.device->dropConnection();
        rig.device->controllerError(QStringLiteral("late"));
        QCOMPARE(rig.log.size(), 2);

        // The owner's restart sets up afresh; the half frame of the old connection does not count.
        rig.log.clear();
        rig.advanceTo(Stage::Streaming);
        QCOMPARE(rig.log, kStreamingLog);
        // The fake device keeps the commands of both connections, so two start frames mean one for
        // each.
        QCOMPARE(rig.device->commands(), (QList<QByteArray>{kStartFrame, kStartFrame}));
        // The tail of the frame begun before the loss. Alone it has no header and must be
        // discarded.
        rig.device->notify(kStatusQuery.mid(3));
        rig.device->notify(kControlFrame);
        QCOMPARE(rig.log.mid(kStreamingLog.size()), QStringList{frameEntry(kControlFrame)});
    }

    void controllerError_data() {
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<bool>("connectionKept");
        const QString error = QStringLiteral("BLE 错误：远端设备不可达");
        // Before the connection is made the attempt is over: the stack has given the device up.
        QTest::newRow("connecting") << Stage::Connecting << QStringList{error, QStringLiteral("unreachable")}
                                    << false;
        // Once connected, an error is just reported: the connection stays, and no `down` or
        // `unreachable` follows.
        QTest::newRow("discovering services") << Stage::DiscoveringServices << QStringList{error} << true;
        QTest::newRow("streaming") << Stage::Streaming << QStringList{error} << true;
    }
    void controllerError() {
        QFETCH(Stage, stage);
        QFETCH(QStringList, log);
        QFETCH(bool, connectionKept);
        Rig rig;
        rig.advanceTo(stage);
        rig.log.clear();
        rig.device->controllerError(QStringLiteral("远端设备不可达"));
        QCOMPARE(rig.log, log);
        // For the abandoned attempt this must not revive the connection. In the other rows the
        // connection exists already, and the repeated report changes nothing.
        rig.device->acceptConnection();  // too late for an abandoned attempt
        QCOMPARE(rig.device->connected(), connectionKept);
        // The one request in the connecting row is the client cancelling the attempt, although no
        // connection had been made.
        QCOMPARE(rig.device->disconnectRequests(), connectionKept ? 0 : 1);
        QCOMPARE(rig.log, log);
    }

    void restartWhileConnected() {
        Rig rig;
        // Makes the disconnect caused by the restart visible to the client. It must recognise it
        // as its own, or it would report `down` in the middle of the new search.
        rig.device->setReportsOwnDisconnect(true);
        rig.advanceTo(Stage::Streaming);
        rig.log.clear();
        // Called on a live connection without a stop in between: `start` has to end the old
        // connection itself before it searches.
        rig.client.start(kPrefix);
        QCOMPARE(rig.log, QStringList{QStringLiteral("搜索 BLE 设备…")});
        QVERIFY(!rig.device->connected());
        QVERIFY(rig.device->searchRunning());
        QCOMPARE(rig.device->searchesStarted(), 2);
        // A complete, valid frame, but from the connection that was given up; the log keeps just
        // its searching entry.
        rig.device->notify(kStatusQuery);
        QCOMPARE(rig.log.size(), 1);

        rig.log.clear();
        rig.advanceTo(Stage::Streaming);
        QCOMPARE(rig.log, kStreamingLog);
        // Both connections received their start frame, so the restart did not skip any of the
        // set-up.
        QCOMPARE(rig.device->commands(), (QList<QByteArray>{kStartFrame, kStartFrame}));
        rig.device->notify(kStatusQuery);
        QCOMPARE(rig.log.last(), frameEntry(kStatusQuery));
    }

    // An owner that stops the client from one of its handlers hears nothing more of that attempt, and the
    // attempt goes no further.
    void stopFromAHandler_data() {
        // `connectRequests` and `commands` are totals for the whole test, including what
        // `advanceTo` did before the handler was installed.
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<Drive>("drive");
        QTest::addColumn<QString>("stopAt");
        QTest::addColumn<int>("connectRequests");
        QTest::addColumn<int>("commands");
        const QString connecting = QStringLiteral("连接 Kestrelon-BMS-01 …");
        // The status is emitted before the connection is requested. A stop at this point leaves
        // the count at 0, so the client must check after emitting whether it is still meant to go
        // on.
        QTest::newRow("connecting") << Stage::Searching << Drive::Advertise << connecting << 0 << 0;
        // The `unreachable` that usually follows this status must not come any more.
        QTest::newRow("search ended")
            << Stage::Searching << Drive::EndSearch << QStringLiteral("未连接（未找到 BLE 设备）") << 0 << 0;
        // The connection exists, hence 1, but the start frame is written after this status and
        // must be held back, hence 0.
        QTest::newRow("waiting for data, before the start frame")
            << Stage::DiscoveringDetails << Drive::Details << QStringLiteral("BLE 连接中（等待数据…）") << 1
            << 0;
        // The single command is the start frame from the set-up. The second frame is already in
        // the buffer, so the loop that delivers frames has to notice the stop between two of them.
        QTest::newRow("first of two frames")
            << Stage::Streaming << Drive::TwoFrames << frameEntry(kStatusQuery) << 1 << 1;
        // The usual `down` after the status is suppressed, since the owner has already ended the
        // attempt itself.
        QTest::newRow("connection lost")
            << Stage::Streaming << Drive::Drop << QStringLiteral("BLE 连接断开（设备复位中）") << 1 << 1;
    }
    void stopFromAHandler() {
        QFETCH(Stage, stage);
        QFETCH(Drive, drive);
        QFETCH(QString, stopAt);
        QFETCH(int, connectRequests);
        QFETCH(int, commands);
        Rig rig;
        rig.advanceTo(stage);
        rig.log.clear();
        // Installed after `advanceTo`, so the earlier stages run undisturbed. It stops the client
        // while the client is still inside its own emit.
        rig.onEntry = [&rig, stopAt](const QString& entry) {
            if (entry == stopAt) rig.client.stop();
        };
        switch (drive) {
            case Drive::Advertise:
                rig.device->advertise(kModule, {kFfe0});
                break;
            case Drive::EndSearch:
                rig.device->finishSearch();
                break;
            case Drive::Details:
                rig.device->finishDetails();
                break;
            case Drive::TwoFrames:
                rig.device->notify(kStatusQuery + kControlFrame);
                break;
            case Drive::Drop:
                rig.device->dropConnection();
                break;
        }
        // Everything else the module could do follows, to show that the stop is lasting and not
        // just good for the current call.
        playEverything(*rig.device);
        QCOMPARE(rig.log, QStringList{stopAt});
        QCOMPARE(rig.device->connectRequests(), connectRequests);
        QCOMPARE(rig.device->commands().size(), commands);
    }

    // ---- The scripted module's automatic mode, as model tests use it
    // ---------------------------------------------

    void autoModule() {
        auto device = std::make_shared<FakeBleDevice>();
        // From here on the device advertises and answers by itself, so the test takes no steps by
        // hand until it drops the connection.
        device->setAutoModule(kModule);
        auto first = std::make_unique<BleClient>(kPrefix, device->makeAdapter());
        QStringList log;
        QObject::connect(first.get(), &Link::status, [&log](const QString& text) { log.append(text); });
        QObject::connect(first.get(), &Link::down, [&log] { log.append(QStringLiteral("down")); });
        first->open();
        // Right after `open()` just the search is logged: the automatic steps run from the event
        // loop and not inside the call, as with a real module.
        QCOMPARE(log, QStringList{QStringLiteral("搜索 BLE 设备…")});
        // Waits while the event loop turns, which is what lets the automatic steps happen.
        QTRY_VERIFY(device->streaming());
        QCOMPARE(log, kStreamingLog);
        QCOMPARE(device->commands(), QList<QByteArray>{kStartFrame});

        // Notifications are still sent by hand, and delivery is immediate, so no waiting is needed
        // before the count.
        QSignalSpy frames(first.get(), &Link::frameReceived);
        device->notify(kStatusQuery);
        QCOMPARE(frames.size(), 1);

        device->dropConnection();
        QCOMPARE(log.mid(kStreamingLog.size()),
                 (QStringList{QStringLiteral("BLE 连接断开（设备复位中）"), QStringLiteral("down")}));
        QVERIFY(!device->streaming());
        // The automatic module answers a second search without being set up again.
        first->open();
        QTRY_VERIFY(device->streaming());

        // A new client on the same module, after the old one is gone.
        first.reset();
        QVERIFY(!device->streaming());
        BleClient second(kPrefix, device->makeAdapter());
        second.open();
        QTRY_VERIFY(device->streaming());
        // Three times opened, by the first client twice and by the second once: three searches and
        // three start frames, with none doubled and none missing.
        QCOMPARE(device->searchesStarted(), 3);
        QCOMPARE(device->commands().size(), 3);
    }

    // ---- The adapter over Qt Bluetooth
    // ------------------------------------------------------------------------------

    // These machines have no Bluetooth adapter; the real adapter must say so rather than search.
    void qtAdapterWithoutBluetooth() {
        QtBleAdapter adapter;
        // The expected statuses hold just without an adapter, so a machine that has one skips the
        // test and does not fail it.
        if (adapter.state() != BleAdapter::State::Absent) QSKIP("this machine has a Bluetooth adapter");
        // Gets an adapter of its own, because the client takes ownership; the one above serves for
        // the question about the state.
        BleClient client(kPrefix, std::make_unique<QtBleAdapter>());
        QSignalSpy status(&client, &Link::status);
        QSignalSpy unreachable(&client, &Link::unreachable);
        client.open();
        // Exactly one status: a searching text before it would mean that the client tried to
        // search without an adapter.
        QCOMPARE(status.size(), 1);
        QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("未连接（未找到蓝牙适配器）"));
        // The owner gets the same signal as after a failed search and can retry in the same way.
        QCOMPARE(unreachable.size(), 1);
    }
};

// No display is needed; the QCoreApplication behind this supplies the event loop on which the
// automatic module depends.
QTEST_GUILESS_MAIN(TestBleClient)
#include "tst_bleclient.moc"
