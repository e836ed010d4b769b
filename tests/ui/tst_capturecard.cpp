// SPDX-License-Identifier: MIT
// The data-source card's capture switch and replay row, driven as a user would: the switch asks the
// model and shows the file being written; the replay row lights alone and shows its file picker and
// speed choice only while selected; the picker lists the capture folder newest first and plays the
// chosen file. Laid out without overlap at both window sizes.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "CaptureFile.h"
#include "ModelTestSupport.h"
#include "UiFixture.h"

class TstCaptureCard : public QObject {
    Q_OBJECT

    std::unique_ptr<UiFixture> ui;
    BmsModel* model = nullptr;

    static constexpr int kSettingsPage = 4;

    QQuickItem* page() const { return ui->item(QStringLiteral("settingsPage")); }
    QQuickItem* named(const QString& name) const { return UiFixture::childNamed(page(), name); }
    // An item that was not found counts as not shown, so a negated check holds both for a hidden
    // item and for one that was never created. isVisible() also takes hidden parents into account.
    bool shown(const QString& name) const {
        QQuickItem* item = named(name);
        return item && item->isVisible();
    }
    bool click(const QString& name) { return ui->click(named(name)); }
    // An item's rectangle in the coordinates of the source card.
    QRectF inCard(const QString& name) const {
        // Both items must exist here, so tests click the row that brings an item up before
        // measuring it. The result can be compared directly with the card's width, since the
        // card's left edge is x 0.
        QQuickItem* item = named(name);
        QQuickItem* card = named(QStringLiteral("sourceCard"));
        return item->mapRectToItem(card, QRectF(0, 0, item->width(), item->height()));
    }

    // Writes a capture of one entry and dates it `ageMinutes` back: 90 gives a modification time
    // 5400 s before now. A failed QVERIFY marks the test as failed but returns only from this
    // helper.
    static void writeCapture(const QString& name, int ageMinutes) {
        QDir().mkpath(BmsModel::captureFolder());
        QFile f(BmsModel::captureFolder() + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Capture::encodeHeader(Capture::Source::Mqtt, ModelTest::startMs()) +
                Capture::encodeEntry(60000, R"({"voltage":48.1})"));
        // Flushed before the time is set: bytes still in the buffer would be written on close and
        // move the modification time back to now.
        QVERIFY(f.flush());
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-60 * ageMinutes),
                              QFileDevice::FileModificationTime));
    }

private slots:
    void initTestCase() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        QDir(BmsModel::captureFolder()).removeRecursively();
        auto real = std::make_unique<BmsModel>();
        model = real.get();
        ui = std::make_unique<UiFixture>(std::move(real));
        QVERIFY2(ui->loaded(), "main.qml did not load");
    }
    void cleanupTestCase() { ui.reset(); }
    void init() {
        model->link()->setSrcMode(QStringLiteral("sim"));
        model->capture()->setReplayFile(QString());  // no choice made: a replay takes the newest
        ui->resize(430, 800);
        QVERIFY(ui->showPage(kSettingsPage));
    }

    // ---- Capture switch -----------------------------------------------------------------------------------

    void theCaptureRowIsThereForLinkSourcesOnly_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("shown");
        QTest::newRow("sim") << "sim" << false;
        QTest::newRow("replay") << "replay" << false;
        QTest::newRow("ble") << "ble" << true;
        QTest::newRow("mqtt") << "mqtt" << true;
        QTest::newRow("serial") << "serial" << true;
    }
    void theCaptureRowIsThereForLinkSourcesOnly() {
        QFETCH(QString, source);
        QFETCH(bool, shown);
        model->link()->setSrcMode(source);
        ui->settle(1);
        QCOMPARE(this->shown(QStringLiteral("captureRow")), shown);
    }

    void theSwitchAsksTheModelAndShowsTheFile() {
        QVERIFY(click(QStringLiteral("srcRow_ble")));  // a link exists at once, searching
        QVERIFY(shown(QStringLiteral("captureSwitch")));
        QVERIFY(!named(QStringLiteral("captureSwitch"))->property("on").toBool());
        QSignalSpy changes(model->capture(), &CaptureReplay::captureChanged);
        QVERIFY(click(QStringLiteral("captureSwitch")));
        QVERIFY(!changes.isEmpty());
        QVERIFY(model->capture()->capturing());
        QVERIFY(named(QStringLiteral("captureSwitch"))->property("on").toBool());
        const QString file = model->capture()->captureInfo().value(QStringLiteral("file")).toString();
        QVERIFY2(file.startsWith(QStringLiteral("capture-")) && file.endsWith(QStringLiteral("-ble.kbcap")),
                 qPrintable(file));
        QQuickItem* info = named(QStringLiteral("captureInfo"));
        QCOMPARE(info->property("text").toString(), QStringLiteral("记录中：%1 · 24 B").arg(file));
        QCOMPARE(info->property("color").value<QColor>(), QColor("#34e08a"));

        changes.clear();
        QVERIFY(click(QStringLiteral("captureSwitch")));
        QVERIFY(!changes.isEmpty());
        QVERIFY(!model->capture()->capturing());
        QVERIFY(!named(QStringLiteral("captureSwitch"))->property("on").toBool());
        QVERIFY(!info->property("text").toString().startsWith(QStringLiteral("记录中")));
    }

    // ---- Replay row ---------------------------------------------------------------------------------------

    void theReplayRowLightsAloneAndShowsItsPicker() {
        QVERIFY(!shown(QStringLiteral("replayPicker")));
        QVERIFY(click(QStringLiteral("srcRow_replay")));
        QCOMPARE(model->link()->srcMode(), QStringLiteral("replay"));
        for (const char* mode : {"sim", "ble", "mqtt", "serial", "replay"}) {
            const QString row = QStringLiteral("srcRow_") + QLatin1String(mode);
            QCOMPARE(named(row)->property("on").toBool(), qstrcmp(mode, "replay") == 0);
        }
        QVERIFY(shown(QStringLiteral("replayPicker")));
        QVERIFY(!shown(QStringLiteral("serialPicker")));
        QVERIFY(!shown(QStringLiteral("mqttForm")));
        // The ring of the lit row is drawn in the accent colour.
        QQuickItem* ring =
            UiFixture::childNamed(named(QStringLiteral("srcRow_replay")), QStringLiteral("srcRing"));
        QTRY_COMPARE(ring->property("border").value<QObject*>()->property("color").value<QColor>(),
                     QColor("#35c2ff"));

        QVERIFY(click(QStringLiteral("srcRow_sim")));
        QVERIFY(!shown(QStringLiteral("replayPicker")));
    }

    void thePickerListsTheCapturesNewestFirstAndPlaysTheChosenOne() {
        QDir(BmsModel::captureFolder()).removeRecursively();
        writeCapture(QStringLiteral("capture-20260601-090000-mqtt.kbcap"), 90);
        writeCapture(QStringLiteral("capture-20260601-100000-mqtt.kbcap"), 30);
        writeCapture(QStringLiteral("capture-20260601-093000-mqtt.kbcap"), 60);
        QVERIFY(click(QStringLiteral("srcRow_replay")));
        const QStringList newestFirst{QStringLiteral("capture-20260601-100000-mqtt.kbcap"),
                                      QStringLiteral("capture-20260601-093000-mqtt.kbcap"),
                                      QStringLiteral("capture-20260601-090000-mqtt.kbcap")};
        QQuickItem* combo = named(QStringLiteral("replayCombo"));
        QCOMPARE(combo->property("model").toStringList(), newestFirst);
        // With no choice made the replay took the newest, and the picker shows it.
        QCOMPARE(model->capture()->replayFile(), newestFirst.first());
        QCOMPARE(combo->property("currentText").toString(), newestFirst.first());

        // A capture added later appears after "刷新".
        writeCapture(QStringLiteral("capture-20260601-101500-mqtt.kbcap"), 5);
        QVERIFY(click(QStringLiteral("replayRefresh")));
        QCOMPARE(combo->property("count").toInt(), 4);
        QCOMPARE(combo->property("model").toStringList().first(),
                 QStringLiteral("capture-20260601-101500-mqtt.kbcap"));

        combo->setProperty("currentIndex", 3);
        QSignalSpy chosen(model->capture(), &CaptureReplay::replayFileChosen);
        QVERIFY(click(QStringLiteral("replayPlay")));
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(model->capture()->replayFile(), QStringLiteral("capture-20260601-090000-mqtt.kbcap"));
        QCOMPARE(model->link()->commStatus(),
                 QStringLiteral("回放中：capture-20260601-090000-mqtt.kbcap · 1×"));
    }

    void anEmptyFolderLeavesNothingToPlay() {
        QDir(BmsModel::captureFolder()).removeRecursively();
        QVERIFY(click(QStringLiteral("srcRow_replay")));
        QCOMPARE(named(QStringLiteral("replayCombo"))->property("count").toInt(), 0);
        // isEnabled() is false as well when a parent is disabled.
        QVERIFY(!named(QStringLiteral("replayPlay"))->isEnabled());
        QQuickItem* status =
            UiFixture::childNamed(named(QStringLiteral("srcRow_replay")), QStringLiteral("srcStatus"));
        QVERIFY(status->property("text").toString().startsWith(QStringLiteral("回放失败：没有记录文件")));
    }

    void theSpeedChipsAskTheModel_data() {
        QTest::addColumn<int>("speed");
        QTest::newRow("10×") << 10;
        QTest::newRow("as fast as possible") << 0;
        QTest::newRow("1×") << 1;
    }
    void theSpeedChipsAskTheModel() {
        QFETCH(int, speed);
        QVERIFY(click(QStringLiteral("srcRow_replay")));
        QVERIFY(click(QStringLiteral("replaySpeed_%1").arg(speed)));
        QCOMPARE(model->capture()->replaySpeed(), speed);
        for (const int chip : {1, 10, 0})
            QCOMPARE(named(QStringLiteral("replaySpeed_%1").arg(chip))->property("selected").toBool(),
                     chip == speed);
    }

    // ---- Layout
    // ---------------------------------------------------------------------------------------------

    void thePickerFitsTheCard_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("portrait 430") << QSize(430, 800);
        QTest::newRow("desktop 1440") << QSize(1440, 780);
    }
    void thePickerFitsTheCard() {
        QFETCH(QSize, window);
        ui->resize(window.width(), window.height());
        QVERIFY(ui->showPage(kSettingsPage));
        QVERIFY(click(QStringLiteral("srcRow_replay")));
        // The picker has only just appeared; positions are read after the layout has had time to
        // settle.
        ui->settle(2);
        const qreal cardWidth = named(QStringLiteral("sourceCard"))->width();
        const QRectF combo = inCard(QStringLiteral("replayCombo"));
        const QRectF fastest = inCard(QStringLiteral("replaySpeed_0"));
        const QRectF refresh = inCard(QStringLiteral("replayRefresh"));
        const QRectF play = inCard(QStringLiteral("replayPlay"));
        QVERIFY2(play.right() <= cardWidth, qPrintable(QString::number(play.right())));
        // At least 4 px must stay free: chips ending at x 200 need the refresh button at 204 or
        // beyond.
        QVERIFY2(fastest.right() + 4 <= refresh.left(), "the speed chips run into the buttons");
        QVERIFY(refresh.right() <= play.left());
        // Room for a capture name without the date being cut.
        QVERIFY2(combo.width() >= 250, qPrintable(QString::number(combo.width())));
        // The capture row of a link source, too: its note wraps inside the card.
        QVERIFY(click(QStringLiteral("srcRow_ble")));
        QVERIFY(click(QStringLiteral("captureSwitch")));
        const QRectF info = inCard(QStringLiteral("captureInfo"));
        QVERIFY(info.right() <= cardWidth);
        QQuickItem* note = named(QStringLiteral("captureInfo"));
        // The item's box can fit while its text runs out of it, so the width of the laid-out text
        // is checked separately, with half a pixel allowed for rounding.
        QVERIFY(note->property("contentWidth").toReal() <= note->width() + 0.5);
        // The switch toggles, so this click ends the capture started above.
        QVERIFY(click(QStringLiteral("captureSwitch")));
    }
};

// Supplies main() with the application object the window needs. The .moc include after it is
// required because the Q_OBJECT classes are declared in this .cpp.
QTEST_MAIN(TstCaptureCard)
#include "tst_capturecard.moc"
