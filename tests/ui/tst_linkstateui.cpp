// SPDX-License-Identifier: MIT
// What the window makes of the link's state, with the real model on a scripted link and its own clock:
// the header pill's colour and text, the overview's stale marking and the alarms page's health card, at
// a portrait and a desktop size.
#include <QPointer>
#include <QTest>

#include "ModelTestSupport.h"
#include "ScriptedLink.h"
#include "UiFixture.h"

namespace {

const QColor kGreen("#34e08a");
const QColor kAmber("#ffb547");
const QColor kRed("#ff5a6a");

}  // namespace

class TstLinkStateUi : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<UiFixture> ui;
    QPointer<ScriptedLink> link;

    BmsModel& model() { return ui->model(); }
    QColor pillColour() { return ui->item(QStringLiteral("pillText"))->property("color").value<QColor>(); }
    QString pillText() { return ui->text(QStringLiteral("pillText")); }
    void tick() { QVERIFY(QMetaObject::invokeMethod(model().healthTimer(), "timeout")); }

    void goStale() {
        link->deliverFrame(ModelTest::fullLiveFrame());
        clock->advanceMs(BmsModel::kStaleAfterMs + 1);
        tick();
        QVERIFY(model().stale());
        ui->settle();
    }

private slots:
    void init() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        clock = std::make_unique<ManualClock>(ModelTest::startMs());
        auto owned = std::make_unique<BmsModel>(clock.get(), ModelTest::steadyUniform());
        owned->setLinkFactory(scriptedLinks(link));
        ui = std::make_unique<UiFixture>(std::move(owned));
        QVERIFY2(ui->loaded(), "main.qml did not load");
        model().setSerialPort(QStringLiteral("ttyKS0"));
        model().setSrcMode(QStringLiteral("serial"));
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
        QCOMPARE(pillText(), QStringLiteral("数据停滞 · ") + model().staleSince());

        link->say(QStringLiteral("串口连接断开：No such device"));
        link->goDown();
        ui->settle();
        QCOMPARE(pillColour(), kRed);
        QCOMPARE(pillText(), QStringLiteral("串口连接断开：No such device"));

        model().setSrcMode(QStringLiteral("sim"));
        ui->settle();
        QCOMPARE(pillColour(), kGreen);
        QCOMPARE(pillText(), QStringLiteral("模拟数据"));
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
                     .arg(model().staleSince()));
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

        model().setSrcMode(QStringLiteral("sim"));
        ui->settle();
        QVERIFY(!card->isVisible());
    }
};

QTEST_MAIN(TstLinkStateUi)
#include "tst_linkstateui.moc"
