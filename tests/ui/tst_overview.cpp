// SPDX-License-Identifier: MIT
#include <QTest>

#include "UiFixture.h"

// The overview's display rules, checked on what the page shows for given model values.
class TstOverview : public QObject {
    Q_OBJECT

    std::unique_ptr<UiFixture> ui;

    void set(const char* property, const QVariant& value) {
        QVERIFY2(ModelTest::setModelProperty(ui->model(), property, value), property);
    }
    QString kvValue(const QString& row) const { return ui->find(row)->property("value").toString(); }
    QString tileValue(const QString& tile) const { return ui->find(tile)->property("value").toString(); }
    QList<QQuickItem*> cellRows() const {
        QList<QQuickItem*> rows;
        for (int i = 0;; ++i) {
            QQuickItem* row = ui->item(QStringLiteral("cellRow%1").arg(i));
            if (!row) return rows;
            rows << row;
        }
    }
    static QQuickItem* childNamed(QQuickItem* parent, const QString& name) {
        return UiFixture::childNamed(parent, name);
    }

private slots:
    // One window and one model serve every test here, so a value set by one test is still in place
    // for the next. Each test therefore sets the values it depends on, and some put flags back at
    // their end.
    void initTestCase() {
        ui = std::make_unique<UiFixture>();
        QVERIFY2(ui->loaded(), "main.qml did not load");
    }
    void cleanupTestCase() { ui.reset(); }

    // Before anything else changes the trend: the simulation's warm-up alone gives the live trend a time
    // axis with clock times, its points spread over the chart's width rather than stood at its left edge.
    void warmUpTrendHasATimeAxis() {
        ui->resize(1440, 780);  // room for a tick every few records
        ui->settle(1);
        const auto* plot =
            qvariant_cast<QObject*>(ui->find(QStringLiteral("homeTrend"))->property("plotItem"));
        QVERIFY(plot);
        const QVariantList ticks = plot->property("xTicks").toList();
        QVERIFY2(ticks.size() >= 2, qPrintable(QString::number(ticks.size())));
        const QVariantMap first = ticks.first().toMap();
        const QVariantMap last = ticks.last().toMap();
        QVERIFY(first.value("text").toString().contains(QLatin1Char(':')));
        QVERIFY(first.value("text") != last.value("text"));
        QVERIFY(last.value("pos").toDouble() - first.value("pos").toDouble() >
                (plot->property("width").toDouble() - plot->property("plotLeft").toDouble()) / 3);
        ui->resize(430, 800);
    }

    // Each row sets one model property and names the item that shows it. Zero for eta, capAh and
    // soh has to appear as a dash, not as a number. The other rows fix the decimals: 40.04 becomes
    // "40.0 Ah", 51.2 becomes "51.20 V".
    void etaCapacityAndHealthDashes_data() {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("shown");
        QTest::newRow("eta 0") << QByteArray("eta") << QVariant(0.0) << "etaRow"
                               << "—";
        QTest::newRow("eta 2") << QByteArray("eta") << QVariant(2.0) << "etaRow"
                               << "2.0 h";
        QTest::newRow("capAh 0") << QByteArray("capAh") << QVariant(0.0) << "capRow"
                                 << "—";
        QTest::newRow("capAh 80") << QByteArray("capAh") << QVariant(80.0) << "capRow"
                                  << "80.0 Ah";
        QTest::newRow("soh 0") << QByteArray("soh") << QVariant(0.0) << "sohText"
                               << "—";
        QTest::newRow("soh 98.2") << QByteArray("soh") << QVariant(98.2) << "sohText"
                                  << "98.2";
        QTest::newRow("remAh") << QByteArray("remAh") << QVariant(40.04) << "remRow"
                               << "40.0 Ah";
        QTest::newRow("voltage") << QByteArray("voltage") << QVariant(51.2) << "voltRow"
                                 << "51.20 V";
    }
    void etaCapacityAndHealthDashes() {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        QFETCH(QString, item);
        QFETCH(QString, shown);
        set(property.constData(), value);
        ui->settle(1);
        QObject* o = ui->find(item);
        QVERIFY(o);
        // Label and value rows carry a "value" property, while a bare text item such as sohText
        // has only "text". indexOfProperty gives -1 for a missing property, which selects the
        // second reading.
        const QString actual = o->metaObject()->indexOfProperty("value") >= 0
                                   ? o->property("value").toString()
                                   : o->property("text").toString();
        QCOMPARE(actual, shown);
    }

    // One window size for each of the two layouts, side by side and stacked.
    void chargeAndHealthShareARowWhenWide_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("desktop 1440x780") << QSize(1440, 780) << true;
        QTest::newRow("design 430x800") << QSize(430, 800) << false;
    }
    void chargeAndHealthShareARowWhenWide() {
        QFETCH(QSize, window);
        QFETCH(bool, sideBySide);
        ui->resize(window.width(), window.height());
        ui->settle(2);
        // The cards may have different parents, so their own x and y cannot be compared. Scene
        // coordinates put them all in one system.
        const auto sceneRect = [](QQuickItem* item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        QQuickItem* chargeItem = ui->item(QStringLiteral("chargeCard"));
        QQuickItem* healthItem = ui->item(QStringLiteral("healthCard"));
        QQuickItem* workItem = ui->item(QStringLiteral("workCard"));
        QVERIFY(chargeItem && healthItem && workItem);
        const QRectF charge = sceneRect(chargeItem);
        const QRectF health = sceneRect(healthItem);
        if (sideBySide) {
            // Half a pixel of tolerance absorbs fractional layout positions; a real misalignment
            // is larger.
            QVERIFY(qAbs(health.top() - charge.top()) < 0.5);
            QVERIFY(qAbs(health.height() - charge.height()) < 0.5);
            QVERIFY(health.left() > charge.right());
        } else {
            QVERIFY(health.top() > sceneRect(workItem).bottom());  // below the tiles and the work state
            QVERIFY(qAbs(health.left() - charge.left()) < 0.5);
            QVERIFY(qAbs(health.width() - charge.width()) < 0.5);
        }
        // Each value stays within reach of its label, however wide the card (rows stretched over a
        // 1440-wide desktop card left about 300 px between them).
        for (const char* name : {"remRow", "etaRow", "voltRow", "cyclesRow", "capRow", "fccRow"}) {
            QQuickItem* row = ui->item(QString::fromLatin1(name));
            QVERIFY(row);
            const QString label = row->property("label").toString();
            QQuickItem* labelText = nullptr;
            // The label's text item is found by its content among the row's direct children,
            // whereas the row hands out its value item itself through "valueItem".
            for (QQuickItem* child : row->childItems()) {
                if (child->property("text").toString() == label) labelText = child;
            }
            auto* valueText = qvariant_cast<QQuickItem*>(row->property("valueItem"));
            QVERIFY(labelText && valueText);
            // The end of the painted glyphs counts, not the end of the item, which can be wider
            // than its text. A label starting at x = 20 with 60 px painted ends at 80; a value
            // starting at 130 then gives a gap of 50.
            const qreal labelRight =
                labelText->mapToScene(QPointF(labelText->property("paintedWidth").toReal(), 0)).x();
            const qreal gap = valueText->mapToScene(QPointF(0, 0)).x() - labelRight;
            // A gap of zero or less would mean that label and value touch or overlap.
            QVERIFY2(gap > 0 && gap <= 200, qPrintable(QStringLiteral("%1: %2").arg(label).arg(gap)));
        }
        ui->resize(430, 800);
    }

    // Zero goes without a sign, a positive current gets an explicit plus, and a negative one keeps
    // its minus.
    void currentSign_data() {
        QTest::addColumn<double>("current");
        QTest::addColumn<QString>("shown");
        QTest::newRow("zero has no sign") << 0.0 << "0.0";
        QTest::newRow("discharging") << -3.2 << "-3.2";
        QTest::newRow("charging") << 3.2 << "+3.2";
    }
    void currentSign() {
        QFETCH(double, current);
        QFETCH(QString, shown);
        set("current", current);
        ui->settle(1);
        QCOMPARE(tileValue(QStringLiteral("currentTile")), shown);
    }

    // The first row carries 126 cycles with the flag off, so it passes only if the flag decides
    // and not the number. A reported zero is a real count and is shown as one, unlike the zeros
    // that turn into dashes.
    void cycleCount_data() {
        QTest::addColumn<bool>("reported");
        QTest::addColumn<int>("cycles");
        QTest::addColumn<QString>("shown");
        QTest::newRow("not reported") << false << 126 << "待下位机上报";
        QTest::newRow("reported zero") << true << 0 << "0 / 2000 次";
        QTest::newRow("reported") << true << 321 << "321 / 2000 次";
    }
    void cycleCount() {
        QFETCH(bool, reported);
        QFETCH(int, cycles);
        QFETCH(QString, shown);
        set("cyclesReported", reported);
        set("cycles", cycles);
        ui->settle(1);
        QCOMPARE(kvValue(QStringLiteral("cyclesRow")), shown);
    }

    void modeBadge_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("label");
        QTest::newRow("charging") << "chg"
                                  << "充电中";
        QTest::newRow("discharging") << "dis"
                                     << "放电中";
        QTest::newRow("idle") << "idle"
                              << "待机";
    }
    void modeBadge() {
        QFETCH(QString, mode);
        QFETCH(QString, label);
        set("mode", mode);
        ui->settle(1);
        QCOMPARE(ui->text(QStringLiteral("modeText")), label);
    }

    // chgMos is on while nothing has been reported, which shows that a value alone does not bring
    // up the chips; workReported has to be set as well.
    void workStateWaitsForTheModule() {
        set("workReported", false);
        set("chgMos", true);
        ui->settle(1);
        QVERIFY(!ui->item(QStringLiteral("workChips"))->isVisible());
        QVERIFY(ui->item(QStringLiteral("workWaiting"))->isVisible());

        set("workReported", true);
        set("disMos", false);
        set("gcd", false);
        set("balancing", true);
        set("balanceCount", 3);
        ui->settle(1);
        QVERIFY(ui->item(QStringLiteral("workChips"))->isVisible());
        QVERIFY(!ui->item(QStringLiteral("workWaiting"))->isVisible());
        // The texts come in chip order, so this compares order as well as wording. chgMos is not
        // set again: it is still on from the first half. The list is in parentheses because the
        // macro would otherwise split it at its commas.
        const QStringList chips = UiFixture::textsBelow(ui->item(QStringLiteral("workChips")));
        QCOMPARE(chips, (QStringList{"充电MOS 开", "放电MOS 关", "GCD 关", "均衡 3节 开"}));
        set("workReported", false);
        set("balancing", false);
    }

    void workChipLabelsFitTheirChips_data() {
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("balanceCount");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("all on, 3 cells balancing")
            << true << 3 << QStringList{"充电MOS 开", "放电MOS 开", "GCD 开", "均衡 3节 开"};
        QTest::newRow("12 cells balancing")
            << true << 12 << QStringList{"充电MOS 开", "放电MOS 开", "GCD 开", "均衡 12节 开"};
        QTest::newRow("all off") << false << 0
                                 << QStringList{"充电MOS 关", "放电MOS 关", "GCD 关", "均衡 关"};
        // English labels are about twice as wide: they take a second line rather than run over.
        QTest::newRow("English, 12 cells balancing")
            << true << 12
            << QStringList{"Charge MOSFET on", "Discharge MOSFET on", "GCD on", "Bal. 12 cells on"};
        QTest::newRow("English, all off")
            << false << 0
            << QStringList{"Charge MOSFET off", "Discharge MOSFET off", "GCD off", "Balancing off"};
    }
    void workChipLabelsFitTheirChips() {
        QFETCH(bool, on);
        QFETCH(int, balanceCount);
        QFETCH(QStringList, labels);
        ui->resize(430, 800);
        const bool english = labels.first().startsWith(QLatin1String("Charge"));
        ui->language()->show(english ? QStringLiteral("en") : QStringLiteral("zh"));
        set("workReported", true);
        set("chgMos", on);
        set("disMos", on);
        set("gcd", on);
        set("balancing", on);
        set("balanceCount", balanceCount);
        ui->settle(2);
        const QList<QQuickItem*> chips = ui->item(QStringLiteral("workChips"))->childItems();
        QCOMPARE(chips.size(), labels.size());
        for (int i = 0; i < chips.size(); ++i) {
            QQuickItem* text = childNamed(chips[i], QStringLiteral("chipText"));
            QQuickItem* dot = childNamed(chips[i], QStringLiteral("chipDot"));
            QVERIFY(text && dot);
            QCOMPARE(text->property("text").toString(), labels[i]);
            QVERIFY2(!text->property("truncated").toBool(), qPrintable(labels[i]));
            // Inside the 1 px border: the dot's left edge and the painted text's right edge (centred in its
            // box).
            const qreal painted = text->property("paintedWidth").toReal();
            const QRectF chip = chips[i]->mapRectToScene(QRectF(0, 0, chips[i]->width(), chips[i]->height()));
            const qreal dotLeft = dot->mapToScene(QPointF(0, 0)).x();
            const qreal textRight = text->mapToScene(QPointF((text->width() + painted) / 2, 0)).x();
            QVERIFY2(dotLeft >= chip.left() + 1 && textRight <= chip.right() - 1,
                     qPrintable(QStringLiteral("%1: %2 … %3 in %4 … %5")
                                    .arg(labels[i])
                                    .arg(dotLeft)
                                    .arg(textRight)
                                    .arg(chip.left())
                                    .arg(chip.right())));
            // Two lines at most, inside the chip's height, and still legible.
            QVERIFY2(text->property("lineCount").toInt() <= 2, qPrintable(labels[i]));
            QVERIFY(text->property("fontInfo").toMap().value(QStringLiteral("pixelSize")).toReal() >= 11);
            QVERIFY(text->property("paintedHeight").toReal() <= chips[i]->height() - 2);
        }
        ui->language()->show(QStringLiteral("zh"));
        set("workReported", false);
        set("balancing", false);
    }

    // 0x11 has two bits set, and the text names two alarms. The text is set separately from the
    // word, so the test can change one without the other.
    void alarmLineFollowsTheAlarmWord() {
        set("alarm", 0x11);
        set("alarmText", QStringLiteral("I2C读故障、单体过压"));
        ui->settle(1);
        QVERIFY(ui->item(QStringLiteral("alarmLine"))->isVisible());
        QCOMPARE(ui->text(QStringLiteral("alarmLine")), QStringLiteral("⚠ I2C读故障、单体过压"));
        set("alarm", 0);
        // alarmText still holds the two names here, so the line must hide because the word is
        // zero, not because its text is empty.
        ui->settle(1);
        QVERIFY(!ui->item(QStringLiteral("alarmLine"))->isVisible());
    }

    // A bar's fraction is the cell's place between cMin and cMax: 3.35 V gives (3.35 - 3.20) /
    // (3.50 - 3.20) = 0.5. The lowest cell would come to 0 and is expected at 0.05, so that its
    // bar can still be seen. The 0.0 V cell lies outside the range, gets no bar and is not the
    // minimum.
    void cellBarsAndColours() {
        set("cells", QVariant::fromValue(QList<double>{3.20, 3.50, 0.0, 3.35}));
        set("cellCount", 4);
        set("cMax", 3.5);
        set("cMin", 3.2);
        ui->settle(2);
        const QList<QQuickItem*> rows = cellRows();
        // Has to hold before the loop, which indexes four rows.
        QCOMPARE(rows.size(), 4);

        struct Expect {
            double fraction;
            const char* colour;
            const char* text;
        };
        const Expect expect[] = {
            {0.05, "#ff5a6a", "3.200"},  // lowest: red, 5 % bar
            {1.0, "#ffb547", "3.500"},   // highest: amber, full bar
            {0.0, "#9db3d2", "0.000"},   // absent cell: no bar
            {0.5, "#35c2ff", "3.350"},
        };
        for (int i = 0; i < 4; ++i) {
            QQuickItem* bar = childNamed(rows[i], QStringLiteral("cellBar"));
            QVERIFY(bar);
            // Compared with a tolerance, because differences such as 3.35 - 3.20 are not exact in
            // binary floating point.
            QVERIFY(qAbs(bar->property("fraction").toDouble() - expect[i].fraction) < 1e-9);
            QCOMPARE(bar->property("endColor").value<QColor>(), QColor(QLatin1String(expect[i].colour)));
            // A fraction of zero in the table also stands for a hidden bar.
            QCOMPARE(bar->isVisible(), expect[i].fraction > 0);
            QCOMPARE(childNamed(rows[i], QStringLiteral("cellValue"))->property("text").toString(),
                     QLatin1String(expect[i].text));
        }
        // The fraction is only a property; this checks that 1.0 really becomes the full width of
        // the bar's parent.
        QQuickItem* fullBar = childNamed(rows[1], QStringLiteral("cellBar"));
        QVERIFY(qAbs(fullBar->width() - fullBar->parentItem()->width()) < 0.5);
        // Item names count from 0, the labels on the page from 1 with two digits.
        QCOMPARE(UiFixture::textsBelow(rows[0]).first(), QStringLiteral("#01"));
    }

    // Run after the four-cell test, this also shows that existing rows disappear. The count and
    // the sum are set by hand along with the empty list.
    void noCellsGiveAnEmptyListAndZeroSum() {
        set("cells", QVariant::fromValue(QList<double>{}));
        set("cellCount", 0);
        set("packSum", 0.0);
        ui->settle(2);
        QCOMPARE(cellRows().size(), 0);
        QCOMPARE(ui->text(QStringLiteral("sumCount")), QStringLiteral("0 串"));
        QCOMPARE(ui->text(QStringLiteral("sumValue")), QStringLiteral("0.00 V"));
    }

    void trendFollowsTheChosenMetric() {
        set("histV", QVariant::fromValue(QList<double>{51.0, 51.2}));
        set("histA", QVariant::fromValue(QList<double>{10.0, 12.0, 11.0}));
        set("historyVersion", ui->model().pack()->historyVersion() + 1);
        ui->settle(1);
        QObject* chart = ui->find(QStringLiteral("homeTrend"));
        QCOMPARE(chart->property("values").toList().size(), 2);
        QQuickItem* chip = ui->item(QStringLiteral("metricChip_a"));
        QVERIFY(chip);
        ui->resize(430, 1600);  // tall enough that the trend card needs no scrolling
        QTest::mouseClick(ui->window(), Qt::LeftButton, Qt::NoModifier, ui->centreOf(chip));
        ui->settle(1);
        QCOMPARE(chip->property("selected").toBool(), true);
        QCOMPARE(chart->property("values").toList().size(), 3);
        QCOMPARE(chart->property("lineColor").value<QColor>(), QColor(QStringLiteral("#a99bff")));
    }

    // The overview's scroll bar is made of plain items (the page comes with the first frame): its thumb
    // follows the page, dragging it scrolls, a press beside it pages, and it stays within its track.
    void scrollBarScrollsThePage() {
        ui->resize(430, 800);
        ui->settle(2);
        QQuickItem* bar = ui->item(QStringLiteral("overviewScrollBar"));
        QVERIFY(bar);
        auto* flick = qvariant_cast<QQuickItem*>(bar->property("flickable"));
        QVERIFY(flick);
        QQuickItem* thumb = childNamed(bar, QStringLiteral("thumb"));
        QVERIFY(thumb);
        flick->setProperty("contentY", 0);
        ui->settle(1);
        QVERIFY(bar->isVisible());  // the page is longer than a portrait window
        QCOMPARE(thumb->y(), 0.0);
        const double range = flick->property("contentHeight").toDouble() - flick->height();
        QVERIFY(range > 0);

        const QPoint grip = ui->centreOf(thumb);
        const int drag = int((bar->height() - thumb->height()) / 2);
        QTest::mousePress(ui->window(), Qt::LeftButton, Qt::NoModifier, grip);
        for (int i = 1; i <= 4; ++i) QTest::mouseMove(ui->window(), grip + QPoint(0, drag * i / 4), 5);
        QTest::mouseRelease(ui->window(), Qt::LeftButton, Qt::NoModifier, grip + QPoint(0, drag));
        ui->settle(1);
        // Half the track is half the page; the window's scale maps a few pixels either way.
        QVERIFY2(qAbs(flick->property("contentY").toDouble() - range / 2) < range * 0.05,
                 qPrintable(QString::number(flick->property("contentY").toDouble())));
        QVERIFY(thumb->y() > 0);

        // A press below the thumb goes on by a thumb's length, never past the end.
        for (int i = 0; i < 20; ++i) {
            const QPoint below = bar->mapToScene(QPointF(bar->width() / 2, bar->height() - 2)).toPoint();
            QTest::mouseClick(ui->window(), Qt::LeftButton, Qt::NoModifier, below);
        }
        ui->settle(1);
        QCOMPARE(flick->property("contentY").toDouble(), range);
        QCOMPARE(thumb->y() + thumb->height(), bar->height());
        flick->setProperty("contentY", 0);
        ui->settle(1);
    }
};

// Supplies main() with the application object. The class with Q_OBJECT is defined in this source
// file, so its moc output has to be included after it.
QTEST_MAIN(TstOverview)
#include "tst_overview.moc"
