// SPDX-License-Identifier: MIT
// What the window makes of the link's state, with the real model on a scripted link and its own clock:
// the header pill's colour and text, the overview's stale marking and the alarms page's health card, at
// a portrait and a desktop size.
#include <QPointer>
#include <QTest>

#include "ModelTestSupport.h"
#include "ProtectionRules.h"
#include "ScriptedLink.h"
#include "UiFixture.h"

namespace {

const QColor kGreen("#34e08a");
const QColor kAmber("#ffb547");
const QColor kRed("#ff5a6a");
const QColor kBlue("#35c2ff");
const QColor kViolet("#a99bff");
const QColor kWeak("#9db3d2");

}  // namespace

class TstLinkStateUi : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<UiFixture> ui;
    QPointer<ScriptedLink> link;

    BmsModel& model() { return ui->model(); }
    QColor pillColour() { return ui->item(QStringLiteral("pillText"))->property("color").value<QColor>(); }
    QString pillText() { return ui->text(QStringLiteral("pillText")); }
    void tick() { QVERIFY(QMetaObject::invokeMethod(model().link()->healthTimer(), "timeout")); }

    void goStale() {
        link->deliverFrame(ModelTest::fullLiveFrame());
        clock->advanceMs(ModuleLink::kStaleAfterMs + 1);
        tick();
        QVERIFY(model().link()->stale());
        ui->settle();
    }

private slots:
    void init() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        clock = std::make_unique<ManualClock>(ModelTest::startMs());
        auto owned = std::make_unique<BmsModel>(clock.get(), ModelTest::steadyUniform());
        owned->session()->setLinkFactory(scriptedLinks(link));
        ui = std::make_unique<UiFixture>(std::move(owned));
        QVERIFY2(ui->loaded(), "main.qml did not load");
        model().link()->setSerialPort(QStringLiteral("ttyKS0"));
        model().link()->setSrcMode(QStringLiteral("serial"));
        QVERIFY(link);
    }
    void cleanup() { ui.reset(); }

    void sizes_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("portrait") << QSize(430, 800);
        QTest::newRow("desktop") << QSize(1440, 780);
    }

    // Green only while data flows; amber while waiting or stale; red after a failure. The texts stay the
    // link's own, except while stale.
    void pillFollowsTheLink_data() { sizes_data(); }
    void pillFollowsTheLink() {
        QFETCH(QSize, size);
        ui->resize(size.width(), size.height());
        link->say(QStringLiteral("串口已打开（等待数据…）"));
        ui->settle();
        QCOMPARE(pillColour(), kAmber);
        QCOMPARE(pillText(), QStringLiteral("串口已打开（等待数据…）"));

        link->deliverFrame(ModelTest::fullLiveFrame());
        ui->settle();
        QCOMPARE(pillText(), QStringLiteral("已连接"));
        QCOMPARE(pillColour(), kGreen);

        goStale();
        QCOMPARE(pillColour(), kAmber);
        QCOMPARE(pillText(), QStringLiteral("数据停滞 · ") + model().link()->staleSince());

        // The system's own words stay out of the pill.
        emit link->status(QStringLiteral("串口连接断开：设备已拔出或不可用"),
                          QStringLiteral("No such device"));
        link->goDown();
        ui->settle();
        QCOMPARE(pillColour(), kRed);
        QCOMPARE(pillText(), QStringLiteral("串口连接断开：设备已拔出或不可用"));

        // The simulation is never the connected green.
        model().link()->setSrcMode(QStringLiteral("sim"));
        ui->settle();
        QCOMPARE(pillColour(), kBlue);
        QCOMPARE(pillText(), QStringLiteral("模拟数据"));
        QVERIFY(ui->item(QStringLiteral("demoMarker"))->isVisible());
    }

    // A replay has a state of its own while it plays and once it has ended: neither connected nor
    // connecting.
    void pillShowsAReplay() {
        LinkFactory factory = scriptedLinksAndReplay(link);
        model().session()->setLinkFactory(factory);
        model().capture()->setReplayFile(QStringLiteral("/nonexistent/recorded.kbcap"));
        model().link()->setSrcMode(QStringLiteral("replay"));
        link->say(QStringLiteral("回放中：recorded.kbcap · 1×"));
        link->deliverFrame(ModelTest::fullLiveFrame());
        ui->settle();
        QCOMPARE(model().link()->linkState(), QStringLiteral("replay"));
        QCOMPARE(pillColour(), kViolet);
        QVERIFY(ui->item(QStringLiteral("demoMarker"))->isVisible());
        link->say(QStringLiteral("回放结束：共 2 条"));
        link->goDown();
        ui->settle();
        QCOMPARE(model().link()->linkState(), QStringLiteral("replayEnded"));
        // Played out is no fault: a quiet line, not the red "连接已断开".
        QCOMPARE(ui->text(QStringLiteral("staleText")),
                 QStringLiteral("回放结束：共 2 条，以下为回放的最后数值"));
        QCOMPARE(pillColour(), kWeak);
        QCOMPARE(pillText(), QStringLiteral("回放结束：共 2 条"));
    }

    // A link that fails or drops: the values dimmed, the banner saying since when and why, the system's
    // words on a line of their own; bright again only with the next sample.
    void overviewMarksADroppedLink_data() { sizes_data(); }
    void overviewMarksADroppedLink() {
        QFETCH(QSize, size);
        ui->resize(size.width(), size.height());
        QVERIFY(ui->showPage(0));
        QQuickItem* banner = ui->item(QStringLiteral("staleBanner"));
        QQuickItem* charge = ui->item(QStringLiteral("chargeCard"));
        link->deliverFrame(ModelTest::fullLiveFrame());
        ui->settle();
        QVERIFY(!banner->isVisible());
        emit link->status(QStringLiteral("串口连接断开：设备已拔出或不可用"),
                          QStringLiteral("Resource temporarily unavailable"));
        link->goDown();
        ui->settle();
        QVERIFY(banner->isVisible());
        QCOMPARE(
            ui->text(QStringLiteral("staleText")),
            QStringLiteral("连接已断开：自 %1 起 · 串口连接断开：设备已拔出或不可用，以下为最后收到的数值")
                .arg(model().link()->downSince()));
        QCOMPARE(ui->text(QStringLiteral("downDetailText")),
                 QStringLiteral("详细信息：Resource temporarily unavailable"));
        QVERIFY(charge->parentItem()->opacity() < 0.5);
        link->deliverFrame(ModelTest::fullLiveFrame());
        ui->settle();
        QVERIFY(!banner->isVisible());
        QCOMPARE(charge->parentItem()->opacity(), 1.0);
    }

    // A link that never came up and failed: the banner says why; there are no values to speak of.
    void overviewMarksAFailedOpen() {
        QVERIFY(ui->showPage(0));
        emit link->status(QStringLiteral("串口打开失败：串口不存在"),
                          QStringLiteral("No such file or directory"));
        emit link->unreachable();
        ui->settle();
        QVERIFY(ui->item(QStringLiteral("staleBanner"))->isVisible());
        QCOMPARE(
            ui->text(QStringLiteral("staleText")),
            QStringLiteral("连接失败：自 %1 起 · 串口打开失败：串口不存在").arg(model().link()->downSince()));
        QCOMPARE(pillColour(), kRed);
    }

    // The protection tiles show what the module reported, and "未读回" before it has.
    void protectionTilesFromTheModule() {
        QVERIFY(ui->showPage(3));
        const auto tile = [this](const char* name, const char* part) {
            return UiFixture::childNamed(ui->item(QString::fromLatin1(name)), QString::fromLatin1(part))
                ->property("text")
                .toString();
        };
        QCOMPARE(tile("protTileOv", "protValue"), QStringLiteral("未读回"));
        QCOMPARE(tile("protTileSc", "protValue"), QStringLiteral("未读回"));
        BmsFrame::ProtParams p = ProtectionRules::libraryDefaults(3, 1000);
        QByteArray payload;
        payload.append(char(1)).append(char(0)).append(BmsFrame::encodeProtBlock(p));
        link->deliverFrame(BmsFrame::build(BmsFrame::Cmd::ProtQuery, payload));
        ui->settle();
        QCOMPARE(tile("protTileOv", "protValue"), QStringLiteral("3.70 V/cell"));
        QCOMPARE(tile("protTileOv", "protFoot"), QStringLiteral("恢复 3.60 V/cell"));
        QCOMPARE(tile("protTileOc", "protValue"), QStringLiteral("放电 200 A"));
        QCOMPARE(tile("protTileOt", "protValue"), QStringLiteral("充电 50 °C 断开"));
        QCOMPARE(tile("protTileSc", "protValue"), QStringLiteral("—"));
        // Nothing of the former fixed numbers.
        QVERIFY(!UiFixture::textsBelow(ui->item(QStringLiteral("protTiles")))
                     .join(' ')
                     .contains(QStringLiteral("3.65")));
    }

    // The overview says since when the values are old and shows them dimmed, until a sample arrives.
    void overviewMarksOldValues_data() { sizes_data(); }
    void overviewMarksOldValues() {
        QFETCH(QSize, size);
        ui->resize(size.width(), size.height());
        QVERIFY(ui->showPage(0));
        QQuickItem* banner = ui->item(QStringLiteral("staleBanner"));
        QQuickItem* charge = ui->item(QStringLiteral("chargeCard"));
        QVERIFY(banner && charge);
        link->deliverFrame(ModelTest::fullLiveFrame());
        ui->settle();
        QVERIFY(!banner->isVisible());
        QCOMPARE(charge->parentItem()->opacity(), 1.0);

        goStale();
        QVERIFY(banner->isVisible());
        QVERIFY(banner->height() > 20);
        QCOMPARE(ui->text(QStringLiteral("staleText")),
                 QStringLiteral("数据已停滞：自 %1 起未收到新数据，以下为最后收到的数值")
                     .arg(model().link()->staleSince()));
        QVERIFY(charge->parentItem()->opacity() < 0.5);
        // The banner sits above the values and clear of them.
        QVERIFY(banner->mapToScene(QPointF(0, banner->height())).y() <=
                charge->mapToScene(QPointF(0, 0)).y());

        link->deliverFrame(ModelTest::fullLiveFrame());
        ui->settle();
        QVERIFY(!banner->isVisible());
        QCOMPARE(charge->parentItem()->opacity(), 1.0);
    }

    // The alarms page shows the link's figures for the kind of link, not in the simulation.
    void healthCardShowsTheLinksFigures_data() { sizes_data(); }
    void healthCardShowsTheLinksFigures() {
        QFETCH(QSize, size);
        ui->resize(size.width(), size.height());
        QVERIFY(ui->showPage(3));
        QQuickItem* card = ui->item(QStringLiteral("linkHealthCard"));
        QVERIFY(card);
        LinkCounters c;
        c.bytesReceived = 123456;
        c.crcFailures = 2;
        c.discardedBytes = 40;
        c.modbusAccepted = 9;
        link->setCounters(c);
        link->deliverFrame(ModelTest::fullLiveFrame());
        tick();
        ui->settle();
        QVERIFY(card->isVisible());
        const auto value = [&](const char* key) {
            QQuickItem* tile = UiFixture::childNamed(card, QStringLiteral("health_") + QLatin1String(key));
            return tile ? UiFixture::childNamed(tile, QStringLiteral("healthValue"))
                              ->property("text")
                              .toString()
                        : QStringLiteral("(none)");
        };
        QCOMPARE(value("bytes"), QStringLiteral("123,456"));
        QCOMPARE(value("frames"), QStringLiteral("1"));
        QCOMPARE(value("crcFailures"), QStringLiteral("2"));
        QCOMPARE(value("discarded"), QStringLiteral("40"));
        QCOMPARE(value("modbusOk"), QStringLiteral("9"));
        QCOMPARE(value("sampleAge"), QStringLiteral("刚刚"));
        QCOMPARE(value("bleReconnects"), QStringLiteral("(none)"));  // not a BLE link
        // Damage is shown in amber.
        QQuickItem* crc = UiFixture::childNamed(card, QStringLiteral("health_crcFailures"));
        QCOMPARE(UiFixture::childNamed(crc, QStringLiteral("healthValue"))->property("color").value<QColor>(),
                 kAmber);
        // Every tile lies within the card.
        const QRectF cardRect = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        for (const char* key : {"bytes", "sampleAge", "perSecond"}) {
            QQuickItem* tile = UiFixture::childNamed(card, QStringLiteral("health_") + QLatin1String(key));
            QVERIFY(cardRect.contains(tile->mapRectToScene(QRectF(0, 0, tile->width(), tile->height()))));
        }

        model().link()->setSrcMode(QStringLiteral("sim"));
        ui->settle();
        QVERIFY(!card->isVisible());
    }
};

QTEST_MAIN(TstLinkStateUi)
#include "tst_linkstateui.moc"
