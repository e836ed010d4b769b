// SPDX-License-Identifier: MIT
#include <QQuickItem>
#include <QTest>

#include "ModelTestSupport.h"
#include "UiFixture.h"

// What the window spends and where it puts things: charts on hidden pages do no work, the trend sits
// above the fold, and no text is drawn too small to read.
class TstWindowLayout : public QObject {
    Q_OBJECT

    std::unique_ptr<UiFixture> ui;

    // Every chart and gauge in the window (made pages only), with the page it sits on.
    static void collectPlots(QQuickItem* item, QList<QQuickItem*>* out) {
        if (item->inherits("PlotItem")) *out << item;
        for (QQuickItem* child : item->childItems()) collectPlots(child, out);
    }
    QList<QQuickItem*> plots() const {
        QList<QQuickItem*> out;
        collectPlots(ui->window()->contentItem(), &out);
        return out;
    }
    static int painted(const QQuickItem* plot) { return plot->property("paintCount").toInt(); }

    void feed(int records) {
        for (int i = 0; i < records; ++i) {
            BmsFrame::Live lv = ModelTest::quietRecord();
            lv.voltage = 51.0 + 0.03 * (i % 7);
            lv.current = -10.0 + i;
            lv.soc = 40 + i;
            for (int c = 0; c < lv.cells.size(); ++c) lv.cells[c] = 3.2 + 0.001 * ((c + i) % 5);
            ui->model().session()->applyLive(lv);
            ui->settle(1);
        }
    }

    // The smallest pixel size of the visible text below `item`, as drawn (times the window's scale).
    static void smallestText(QQuickItem* item, double scale, double* smallest, QString* which) {
        if (!item->isVisible() || item->opacity() == 0) return;
        const char* cls = item->metaObject()->className();
        if (qstrcmp(cls, "QQuickText") == 0 || qstrcmp(cls, "QQuickTextInput") == 0 ||
            qstrcmp(cls, "QQuickTextEdit") == 0 || item->inherits("QQuickText") ||
            item->inherits("QQuickTextInput")) {
            const QString text = item->property("text").toString();
            if (!text.trimmed().isEmpty() && item->width() > 0) {
                const QFont font = item->property("font").value<QFont>();
                double px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72;
                // A text fitted to its box may shrink to its minimum size.
                const QVariant mode = item->property("fontSizeMode");
                if (mode.isValid() && mode.toInt() != 0)
                    px = qMin(px, item->property("minimumPixelSize").toDouble());
                if (px * scale < *smallest) {
                    *smallest = px * scale;
                    *which = item->objectName() + QLatin1Char(' ') + QString::fromLatin1(cls) +
                             QLatin1String(" \"") + text.left(30) + QLatin1Char('"');
                }
            }
        }
        for (QQuickItem* child : item->childItems()) smallestText(child, scale, smallest, which);
    }

private slots:
    void initTestCase() {
        ui = std::make_unique<UiFixture>();
        QVERIFY2(ui->loaded(), "main.qml did not load");
        QVERIFY(ui->showPage(0));
    }
    void cleanupTestCase() { ui.reset(); }

    // Records arriving while another page is shown cost the overview's and the curves' charts nothing;
    // the overview catches up once when it is shown again.
    void hiddenPagesDoNotPaint() {
        ui->resize(1440, 780);
        QVERIFY(ui->showPage(2));
        QVERIFY(ui->showPage(1));
        QVERIFY(ui->showPage(4));
        ui->settle(2);
        const QList<QQuickItem*> all = plots();
        QVERIFY2(all.size() >= 5, "two gauges and a trend on the overview, the cells' chart, the curve");
        QHash<QQuickItem*, int> before;
        for (QQuickItem* plot : all) before[plot] = painted(plot);
        feed(5);
        for (QQuickItem* plot : all) {
            QVERIFY2(!plot->isVisible(), qPrintable(plot->objectName()));
            QCOMPARE(painted(plot), before[plot]);
        }
        // Shown again: the overview's charts catch up, once each.
        QVERIFY(ui->showPage(0));
        ui->settle(2);
        QQuickItem* trend = ui->item(QStringLiteral("homeTrend"));
        QVERIFY(trend);
        const auto* trendPlot = qvariant_cast<QQuickItem*>(trend->property("plotItem"));
        QCOMPARE(painted(trendPlot), before[const_cast<QQuickItem*>(trendPlot)] + 1);
    }

    // Shown, the overview's gauge and trend draw at most once per record.
    void shownChartsDrawOncePerRecord() {
        QVERIFY(ui->showPage(0));
        ui->settle(2);
        QQuickItem* gauge = ui->item(QStringLiteral("socGauge"));
        QVERIFY(gauge);
        const auto* trend =
            qvariant_cast<QQuickItem*>(ui->item(QStringLiteral("homeTrend"))->property("plotItem"));
        const int gaugeBefore = painted(gauge);
        const int trendBefore = painted(trend);
        feed(4);
        QVERIFY2(painted(gauge) > gaugeBefore && painted(gauge) <= gaugeBefore + 4,
                 qPrintable(QString::number(painted(gauge) - gaugeBefore)));
        QVERIFY2(painted(trend) > trendBefore && painted(trend) <= trendBefore + 4,
                 qPrintable(QString::number(painted(trend) - trendBefore)));
    }

    void trendAboveTheFold_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1440x900") << QSize(1440, 900);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void trendAboveTheFold() {
        QFETCH(QSize, window);
        ui->resize(window.width(), window.height());
        QVERIFY(ui->showPage(0));
        ui->settle(2);
        QQuickItem* card = ui->item(QStringLiteral("trendCard"));
        QQuickItem* nav = ui->item(QStringLiteral("navBar"));
        QVERIFY(card && nav);
        const double bottom = card->mapToScene(QPointF(0, card->height())).y();
        const double navTop = nav->mapToScene(QPointF(0, 0)).y();
        QVERIFY2(
            bottom <= navTop,
            qPrintable(QStringLiteral("trend ends at %1, navigation starts at %2").arg(bottom).arg(navTop)));
    }

    void noTextBelowElevenPixels_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("page");
        for (const QSize size : {QSize(1024, 640), QSize(430, 800), QSize(360, 480)}) {
            for (int page = 0; page < 7; ++page) {
                QTest::addRow("%dx%d page %d", size.width(), size.height(), page) << size << page;
            }
        }
    }
    void noTextBelowElevenPixels() {
        QFETCH(QSize, window);
        QFETCH(int, page);
        ui->resize(window.width(), window.height());
        QVERIFY(ui->showPage(page));
        ui->settle(2);
        const double scale = ui->window()->property("uiScale").toDouble();
        double smallest = 1e9;
        QString which;
        smallestText(ui->window()->contentItem(), scale, &smallest, &which);
        QVERIFY2(smallest >= 11 - 1e-6, qPrintable(QStringLiteral("%1 px: %2").arg(smallest).arg(which)));
    }

    // Desktop manners: Tab walks the settings page's controls, each showing the focus ring, and Space
    // works the one that has focus.
    void tabWalksTheSettingsPage() {
        ui->resize(1440, 900);
        QVERIFY(ui->showPage(4));
        QQuickItem* page = ui->item(QStringLiteral("settingsPage"));
        QVERIFY(page);
        ui->window()->contentItem()->forceActiveFocus();
        QList<QQuickItem*> visited;
        for (int i = 0; i < 80; ++i) {
            QTest::keyClick(ui->window(), Qt::Key_Tab);
            ui->settle(1);
            QQuickItem* focused = ui->window()->activeFocusItem();
            QVERIFY(focused);
            if (visited.contains(focused)) break;
            visited << focused;
            if (!page->isAncestorOf(focused)) continue;
            // The ring shows on the focused control (or the control whose text field has focus).
            QQuickItem* holder = focused;
            QQuickItem* ring = nullptr;
            for (int up = 0; holder && up < 4 && !ring; ++up, holder = holder->parentItem()) {
                ring = UiFixture::childNamed(holder, QStringLiteral("focusRing"));
                if (ring && !ring->isVisible()) ring = nullptr;
            }
            QVERIFY2(ring,
                     qPrintable(QStringLiteral("no ring on ") + focused->objectName() + QLatin1Char(' ') +
                                QString::fromLatin1(focused->metaObject()->className())));
        }
        int onPage = 0;
        QStringList names;
        for (QQuickItem* item : visited) {
            if (page->isAncestorOf(item)) {
                ++onPage;
                names << item->objectName();
            }
        }
        QVERIFY2(onPage >= 8, qPrintable(names.join(QLatin1String(", "))));
        QVERIFY2(names.contains(QStringLiteral("srcRow_ble")), qPrintable(names.join(QLatin1String(", "))));

        // Space on a focused source row switches the source, as a click does.
        QQuickItem* ble = UiFixture::childNamed(page, QStringLiteral("srcRow_ble"));
        ble->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(ui->window(), Qt::Key_Space);
        QCOMPARE(ui->model().link()->srcMode(), QStringLiteral("ble"));
        ui->model().link()->setSrcMode(QStringLiteral("sim"));
        ui->settle(1);
    }

    // The serial port box opens its list by its arrow and by Alt+Down, though its text can be edited.
    void portBoxOpensByArrowAndKeyboard() {
        ui->resize(1440, 900);
        QVERIFY(ui->showPage(4));
        QQuickItem* page = ui->item(QStringLiteral("settingsPage"));
        QQuickItem* serial = UiFixture::childNamed(page, QStringLiteral("srcRow_serial"));
        QVERIFY(ui->click(serial));
        ui->settle(2);
        QQuickItem* combo = UiFixture::childNamed(page, QStringLiteral("portCombo"));
        QVERIFY(combo && combo->isVisible());
        auto* popup = qvariant_cast<QObject*>(combo->property("popup"));
        QVERIFY(popup);
        QVERIFY(!popup->property("visible").toBool());

        QQuickItem* arrow = UiFixture::childNamed(combo, QStringLiteral("comboArrow"));
        QVERIFY(arrow);
        QVERIFY(ui->click(arrow));
        QTRY_VERIFY(popup->property("visible").toBool());
        QTest::keyClick(ui->window(), Qt::Key_Escape);
        QTRY_VERIFY(!popup->property("visible").toBool());

        QQuickItem* text = UiFixture::childNamed(combo, QStringLiteral("comboText"));
        QVERIFY(ui->click(text));
        QTRY_VERIFY(text->hasActiveFocus());
        QTest::keyClick(ui->window(), Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(popup->property("visible").toBool());
        QTest::keyClick(ui->window(), Qt::Key_Up, Qt::AltModifier);
        QTRY_VERIFY(!popup->property("visible").toBool());
        ui->model().link()->setSrcMode(QStringLiteral("sim"));
        ui->settle(1);
    }

    // The chemistry names fit their box whole.
    void chemistryNamesFit() {
        ui->resize(1440, 900);
        QVERIFY(ui->showPage(4));
        QQuickItem* combo =
            UiFixture::childNamed(ui->item(QStringLiteral("settingsPage")), QStringLiteral("chemCombo"));
        QVERIFY(combo);
        QVERIFY2(
            combo->width() >= combo->property("fitWidth").toDouble(),
            qPrintable(
                QStringLiteral("%1 < %2").arg(combo->width()).arg(combo->property("fitWidth").toDouble())));
    }

    // One dialog style: the scrim over the whole window, Esc closes, Enter confirms.
    void dialogsShareTheirManners() {
        ui->resize(1024, 640);
        // The alias: Enter in its field saves, Esc closes.
        QVERIFY(ui->showPage(4));
        QQuickItem* edit = ui->item(QStringLiteral("aliasEdit"));
        QVERIFY(ui->click(edit));
        QQuickItem* field = ui->item(QStringLiteral("aliasField"));
        QTRY_VERIFY(field->isVisible() && field->hasActiveFocus());
        QTest::keyClick(ui->window(), Qt::Key_A, Qt::ControlModifier);
        for (const char c : QByteArray("Rack7")) QTest::keyClick(ui->window(), c);
        QTest::keyClick(ui->window(), Qt::Key_Return);
        QCOMPARE(ui->model().device()->deviceAlias(), QStringLiteral("Rack7"));
        QObject* alias = ui->find(QStringLiteral("aliasDialog"));
        QTRY_VERIFY(!alias->property("visible").toBool());
        QVERIFY(ui->click(edit));
        QTRY_VERIFY(alias->property("visible").toBool());
        QTest::keyClick(ui->window(), Qt::Key_Escape);
        QTRY_VERIFY(!alias->property("visible").toBool());

        // The restore confirmation: over the whole window, header and navigation included; Esc closes.
        QVERIFY(ui->showPage(5));
        QVERIFY(ui->click(ui->item(QStringLiteral("protRestore"))));
        QQuickItem* layer = ui->item(QStringLiteral("restoreLayer"));
        QTRY_VERIFY(layer->isVisible());
        const QRectF covered = layer->mapRectToScene(QRectF(0, 0, layer->width(), layer->height()));
        QVERIFY2(covered.top() <= 0 && covered.bottom() >= ui->window()->height() - 0.5,
                 qPrintable(QStringLiteral("%1 … %2").arg(covered.top()).arg(covered.bottom())));
        QTest::keyClick(ui->window(), Qt::Key_Escape);
        QTRY_VERIFY(!layer->isVisible());
        QVERIFY(ui->showPage(0));
    }
};

QTEST_MAIN(TstWindowLayout)
#include "tst_windowlayout.moc"
