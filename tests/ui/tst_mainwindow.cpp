// SPDX-License-Identifier: MIT
#include <QIcon>
#include <QQuickWindow>
#include <QTest>

#include "AppShell.h"
#include "UiFixture.h"

// The window as a user meets it: the pill, the navigation, the scaling, and pages that never swipe.
class TstMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<UiFixture> ui;

    // The switcher's own index is read, not the navigation's highlight, so a test can check the
    // two against each other.
    int pageIndex() const { return ui->find(QStringLiteral("pageSwipe"))->property("currentIndex").toInt(); }
    void setPage(int index) { ui->find(QStringLiteral("pageSwipe"))->setProperty("currentIndex", index); }
    bool navSelected(int i) const {
        return ui->find(QStringLiteral("navItem%1").arg(i))->property("selected").toBool();
    }
    // Pixels of the navigation icon of item i within 24 of `colour` in every channel.
    int iconPixels(const QImage& frame, int i, QColor colour) const {
        // The rectangle of the icon in scene coordinates is used directly as pixel coordinates of
        // `frame`, so the frame must have one pixel per scene unit and start at the scene's
        // origin.
        QQuickItem* icon =
            UiFixture::childNamed(ui->item(QStringLiteral("navItem%1").arg(i)), QStringLiteral("navIcon"));
        // -1 fails both kinds of check made on the count, "more than 20" and "exactly 0", so a
        // missing icon cannot pass as one that merely lacks the colour.
        if (!icon) return -1;
        // toAlignedRect rounds outwards to whole pixels. QRect's right() and bottom() are the last
        // pixels inside, hence the `<=` in both loops.
        const QRect box = icon->mapRectToScene(QRectF(0, 0, icon->width(), icon->height())).toAlignedRect();
        int count = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = frame.pixelColor(x, y);
                // The tolerance lets in slightly blended edge pixels but keeps the two icon
                // colours apart: red is 53 in #35c2ff and 157 in #9db3d2, so the accepted ranges
                // 29..77 and 133..181 do not meet, and no pixel counts for both.
                if (qAbs(c.red() - colour.red()) <= 24 && qAbs(c.green() - colour.green()) <= 24 &&
                    qAbs(c.blue() - colour.blue()) <= 24)
                    ++count;
            }
        }
        return count;
    }
    // Goes through the window's mouse handling instead of setting the index, so an item that is
    // covered or off screen shows up as a failed test. A failing QVERIFY returns from this helper
    // only; the calling test is marked failed but runs on.
    void clickNav(int i) {
        QQuickItem* nav = ui->item(QStringLiteral("navItem%1").arg(i));
        QVERIFY(nav);
        QTest::mouseClick(ui->window(), Qt::LeftButton, Qt::NoModifier, ui->centreOf(nav));
        ui->settle(1);
    }

private slots:
    void initTestCase() {
        ui = std::make_unique<UiFixture>();
        QVERIFY2(ui->loaded(), "main.qml did not load");
    }
    void cleanupTestCase() { ui.reset(); }

    // The window icon comes just after the first frame, not before it: none while nothing is drawn,
    // the logo on the window and as the application's default once a frame is out.
    void iconArrivesWithTheFirstFrame() {
        QQuickWindow window;
        window.resize(120, 80);
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        QVERIFY(app);
        app->setWindowIcon(QIcon());
        AppShell::setIconAfterFirstFrame(*app, &window);
        QVERIFY(window.icon().isNull());
        QCoreApplication::processEvents();
        QVERIFY(window.icon().isNull());
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(!window.icon().isNull(), 20000);
        QVERIFY(!window.icon().pixmap(48).isNull());
        QVERIFY(!QGuiApplication::windowIcon().isNull());
    }
    void init() {
        ui->resize(430, 800);
        setPage(0);
    }

    void firstFrameShowsTheDemonstrationPack() {
        QCOMPARE(ui->model().link()->srcMode(), QStringLiteral("sim"));
        QVERIFY(ui->model().pack()->cellCount() > 0);
        QVERIFY(!ui->model().pack()->histV().isEmpty());
        QCOMPARE(ui->text(QStringLiteral("socText")), QString::number(ui->model().pack()->soc(), 'f', 1));
        QCOMPARE(ui->window()->title(), QStringLiteral("Kestrelon · BMS 实时监测"));
    }

    void pillShowsTheStatus_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        QTest::newRow("simulation") << QStringLiteral("模拟数据") << QStringLiteral("模拟数据");
        QTest::newRow("empty reads not connected") << QString() << QStringLiteral("未连接");
        QTest::newRow("connected") << QStringLiteral("已连接") << QStringLiteral("已连接");
    }
    void pillShowsTheStatus() {
        QFETCH(QString, status);
        QFETCH(QString, shown);
        ModelTest::setModelProperty(ui->model(), "commStatus", status);
        ui->settle(1);
        QCOMPARE(ui->text(QStringLiteral("pillText")), shown);
        QVERIFY(!ui->find(QStringLiteral("pillText"))->property("truncated").toBool());
    }

    void headerTitlesFitBesideThePill() {
        ModelTest::setModelProperty(ui->model(), "commStatus", QStringLiteral("模拟数据"));
        ui->settle(1);
        QQuickItem* pill = ui->item(QStringLiteral("connectionPill"));
        QVERIFY(pill);
        const qreal pillLeft = pill->mapToScene(QPointF(0, 0)).x();
        for (const QString& name : {QStringLiteral("mainTitle"), QStringLiteral("subTitle")}) {
            QQuickItem* title = ui->item(name);
            QVERIFY(title);
            QVERIFY2(!title->property("truncated").toBool(), qPrintable(name));
            const qreal painted = title->property("paintedWidth").toReal();
            QVERIFY2(painted <= title->width() + 0.5, qPrintable(name));
            QVERIFY2(title->mapToScene(QPointF(painted, 0)).x() < pillLeft, qPrintable(name));
        }
        QCOMPARE(ui->text(QStringLiteral("mainTitle")), QStringLiteral("Kestrelon · BMS 实时监测"));
    }

    void longStatusIsElidedAndThePillCapped() {
        ModelTest::setModelProperty(
            ui->model(), "commStatus",
            QStringLiteral("串口打开失败：Permission denied while opening /dev/ttyUSB0"));
        ui->settle(1);
        QQuickItem* pill = ui->item(QStringLiteral("connectionPill"));
        QVERIFY(pill);
        QVERIFY(ui->find(QStringLiteral("pillText"))->property("truncated").toBool());
        QVERIFY(pill->width() <= 200.0);
        QVERIFY(ui->item(QStringLiteral("pillText"))->width() <= 150.0);
        ModelTest::setModelProperty(ui->model(), "commStatus", QStringLiteral("模拟数据"));
    }

    void navigationSelectsPages() {
        for (int i = 0; i < 5; ++i) {
            clickNav(i);
            QCOMPARE(pageIndex(), i);
            // Checks all five items after each click: the new one must be lit and the previous one
            // must have gone out.
            for (int k = 0; k < 5; ++k) QCOMPARE(navSelected(k), k == i);
        }
    }

    void navigationIconsTakeTheSelectedColour_data() {
        QTest::addColumn<int>("page");
        for (int i = 0; i < 5; ++i) QTest::newRow(qPrintable(QStringLiteral("item %1").arg(i))) << i;
    }
    void navigationIconsTakeTheSelectedColour() {
        QFETCH(int, page);
        const QColor selected(QStringLiteral("#35c2ff"));
        const QColor plain(QStringLiteral("#9db3d2"));
        setPage(page);
        // Each retry grabs a new frame, so the icon has time to be redrawn in its new colour. The
        // checks below then share one frame taken after that.
        QTRY_VERIFY(iconPixels(ui->grab(), page, selected) > 20);
        const QImage frame = ui->grab();
        for (int k = 0; k < 5; ++k) {
            if (k == page) continue;
            QCOMPARE(iconPixels(frame, k, selected), 0);
            QVERIFY2(iconPixels(frame, k, plain) > 20,
                     qPrintable(QStringLiteral("icon %1 not drawn").arg(k)));
        }
    }

    void noItemIsSelectedOnTheInnerPages_data() {
        QTest::addColumn<int>("page");
        // Pages 5 and 6 lie past the five navigation items, which stand for pages 0 to 4.
        QTest::newRow("safety") << 5;
        QTest::newRow("advanced") << 6;
    }
    void noItemIsSelectedOnTheInnerPages() {
        QFETCH(int, page);
        setPage(page);
        ui->settle(1);
        for (int k = 0; k < 5; ++k) QVERIFY(!navSelected(k));
    }

    // Emits the pages' signals by name and reads the index straight after each, with no settling,
    // so the window must switch within the signal call. The path is 4, 6, 5, 6, 4: back from the
    // safety page leads to the advanced page, not to the settings.
    void pageSignalsNavigate() {
        QObject* settings = ui->find(QStringLiteral("settingsPage"));
        QObject* advanced = ui->find(QStringLiteral("advancedPage"));
        QObject* safety = ui->find(QStringLiteral("safetyPage"));
        QVERIFY(settings && advanced && safety);
        setPage(4);
        QMetaObject::invokeMethod(settings, "advancedRequested");
        QCOMPARE(pageIndex(), 6);
        QMetaObject::invokeMethod(advanced, "safetyRequested");
        QCOMPARE(pageIndex(), 5);
        QMetaObject::invokeMethod(safety, "backRequested");
        QCOMPARE(pageIndex(), 6);
        QMetaObject::invokeMethod(advanced, "backRequested");
        QCOMPARE(pageIndex(), 4);
        setPage(6);
        clickNav(4);  // "设置" from the advanced page leads back to the settings page
        QCOMPARE(pageIndex(), 4);
    }

    // The window takes three quarters of the available area, centred in it, and is at least 360 ×
    // 480. For 1920 × 1040 that is 1440 × 780 at ((1920 - 1440) / 2, (1040 - 780) / 2) = (240,
    // 130).
    void initialGeometry_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("window");
        QTest::newRow("1920x1040 desktop")
            << QRect(0, 0, 1920, 1040) << QRect(0, 0, 1920, 1080) << QRect(240, 130, 1440, 780);
        QTest::newRow("second monitor to the right")
            << QRect(1920, 0, 2560, 1400) << QRect(1920, 0, 2560, 1440) << QRect(2240, 175, 1920, 1050);
        // The area's own origin counts, negative or not: x = -1280 + (1280 - 960) / 2 = -1120 and
        // y = 40 + (984 - 738) / 2 = 163.
        QTest::newRow("monitor left of the primary, taskbar on top")
            << QRect(-1280, 40, 1280, 984) << QRect(-1280, 0, 1280, 1024) << QRect(-1120, 163, 960, 738);
        // The half pixel is rounded up: (900 - 675) / 2 = 112.5 gives 113.
        QTest::newRow("no available area: the screen's size")
            << QRect() << QRect(0, 0, 1600, 900) << QRect(200, 113, 1200, 675);
        QTest::newRow("nothing reported: 1440x900") << QRect() << QRect() << QRect(180, 113, 1080, 675);
        // Three quarters would be 300 × 375, so the minimum applies on both sides, and the
        // centring uses the enlarged size: (400 - 360) / 2 = 20.
        QTest::newRow("tiny screen: minimum size")
            << QRect(0, 0, 400, 500) << QRect(0, 0, 400, 500) << QRect(20, 10, 360, 480);
    }
    void initialGeometry() {
        QFETCH(QRect, available);
        QFETCH(QRect, screen);
        QFETCH(QRect, window);
        QCOMPARE(AppShell::initialGeometry(available, screen), window);
    }

    // Column sizes and positions are in design pixels, the window's size divided by the scale:
    // 3000 × 1600 at 1.25 is 2400 × 1280. The column is at most 1748 wide and centred in what is
    // left, here at x = 326.
    void uniformScaling_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("columnWidth");
        QTest::addColumn<double>("columnHeight");
        QTest::addColumn<double>("columnX");
        // Narrower than the design: shrunk, but 12 px text stays at 11 px or more.
        QTest::newRow("smallest window") << 360 << 480 << 0.92 << 360 / 0.92 << 480 / 0.92 << 0.0;
        QTest::newRow("design size") << 430 << 800 << 1.0 << 430.0 << 800.0 << 0.0;
        // Larger windows show more at one screen pixel per design pixel.
        QTest::newRow("small desktop 1024x640") << 1024 << 640 << 1.0 << 1024.0 << 640.0 << 0.0;
        QTest::newRow("desktop 1440x780") << 1440 << 780 << 1.0 << 1440.0 << 780.0 << 0.0;
        QTest::newRow("full HD: capped column")
            << 1920 << 1080 << 1.0 << 1748.0 << 1080.0 << (1920 - 1748.0) / 2;
        // From 2000 × 1250 on, a quarter larger.
        QTest::newRow("very wide: capped column")
            << 3000 << 1600 << 1.25 << 1748.0 << 1280.0 << (2400.0 - 1748.0) / 2;
    }
    void uniformScaling() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, scale);
        QFETCH(double, columnWidth);
        QFETCH(double, columnHeight);
        QFETCH(double, columnX);
        ui->resize(width, height);
        // QCOMPARE on doubles is a relative comparison, so quotients such as 360 / 0.92 need not
        // match to the last bit. An expected 0.0 does have to come out as exactly zero.
        QCOMPARE(ui->window()->property("uiScale").toDouble(), scale);
        QQuickItem* column = ui->item(QStringLiteral("contentColumn"));
        QVERIFY(column);
        QCOMPARE(column->width(), columnWidth);
        QCOMPARE(column->height(), columnHeight);
        QCOMPARE(column->x(), columnX);
        // The navigation bar ends at the window's bottom edge: nothing is pushed off screen.
        QQuickItem* nav = ui->item(QStringLiteral("navBar"));
        // Mapping to the scene applies the scale, which makes the result comparable with the
        // height in window pixels.
        const QPointF navBottom = nav->mapToScene(QPointF(0, nav->height()));
        QVERIFY(qAbs(navBottom.y() - height) < 1.0);
    }

    void horizontalDragsNeverChangeThePage_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("direction");
        // Page 0 has a neighbour on one side only, so it is dragged towards that one; page 2 has
        // one on each side and is dragged both ways.
        QTest::newRow("overview, leftwards") << 0 << -1;
        QTest::newRow("curves, rightwards") << 2 << 1;
        QTest::newRow("curves, leftwards") << 2 << -1;
    }
    void horizontalDragsNeverChangeThePage() {
        QFETCH(int, page);
        QFETCH(int, direction);
        setPage(page);
        ui->settle(1);
        QQuickItem* swipe = ui->item(QStringLiteral("pageSwipe"));
        const QPoint centre = ui->centreOf(swipe);
        const QPoint step(direction * 20, 0);
        // The drag runs from 160 pixels before the centre to 160 past it, 320 of the window's 430,
        // long enough to turn a page if swiping were enabled.
        QTest::mousePress(ui->window(), Qt::LeftButton, Qt::NoModifier, centre - 8 * step);
        // Sixteen moves of 20 pixels, 5 ms apart, so that the items see a continuous drag and not
        // a single jump.
        for (int i = -7; i <= 8; ++i) QTest::mouseMove(ui->window(), centre + i * step, 5);
        QTest::mouseRelease(ui->window(), Qt::LeftButton, Qt::NoModifier, centre + 8 * step);
        ui->settle(2);
        QCOMPARE(pageIndex(), page);
    }

    // The overview comes with the window; the other pages follow in the background after the first frame,
    // and one asked for before it is ready is made at once.
    void innerPagesAreMadeAfterTheFirstFrame() {
        // Needs an engine of its own: the shared window has been running since initTestCase and
        // its pages may all exist by now.
        QQmlApplicationEngine engine;
        BmsModel model;
        Updater updater;
        AppShell::publish(engine, &model, &updater);
        engine.load(QUrl(QString::fromLatin1(AppShell::kMainDocument)));
        // value(0) is null when the document failed to load, which the next check reports.
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        QVERIFY(window);
        const auto named = [window](const char* name) {
            return UiFixture::childNamed(window->contentItem(), QString::fromLatin1(name));
        };
        auto* pages = UiFixture::childNamed(window->contentItem(), QStringLiteral("pageSwipe"));
        QVERIFY(named("homePage"));
        // No events have been processed since load(), so pages left for later cannot exist yet. A
        // wait placed before these two checks would defeat them.
        QVERIFY(!named("curvePage"));
        QVERIFY(!pages->property("pagesReady").toBool());

        pages->setProperty("currentIndex", 4);
        QVERIFY(named("settingsPage"));  // made at once, not in slices
        // This wait runs the event loop, in which the remaining pages are made; the limit is far
        // above the default of five seconds to suit slow machines.
        QTRY_VERIFY_WITH_TIMEOUT(pages->property("pagesReady").toBool(), 60000);
        for (const char* name : {"cellsPage", "curvePage", "alarmPage", "safetyPage", "advancedPage"})
            QVERIFY2(named(name), name);
    }

    // Narrowing the window while an inner page is shown once left the pages overlapping, so clicks
    // landed on the wrong one: every page must sit in the switcher's box and be the only one drawn.
    void pagesStayInPlaceWhenTheWindowChanges() {
        // The order matters: the inner page has to be showing at the wide size when the window
        // shrinks.
        ui->resize(1440, 780);
        QVERIFY(ui->showPage(4));
        ui->resize(430, 800);
        QQuickItem* swipe = ui->item(QStringLiteral("pageSwipe"));
        // Listed in the switcher's order, as the position in this list is taken as the page index.
        const QStringList pages{"homePage",     "cellsPage",  "curvePage",   "alarmPage",
                                "settingsPage", "safetyPage", "advancedPage"};
        for (int i = 0; i < pages.size(); ++i) {
            QVERIFY(ui->showPage(i));
            for (int k = 0; k < pages.size(); ++k) {
                QQuickItem* page = ui->item(pages[k]);
                QVERIFY2(page, qPrintable(pages[k]));
                QCOMPARE(page->isVisible(), k == i);
                if (k != i) continue;
                // Position and width are compared in the switcher's own coordinates, and only for
                // the shown page; for the others being invisible is enough.
                QCOMPARE(page->mapToItem(swipe, QPointF(0, 0)), QPointF(0, 0));
                QCOMPARE(page->width(), swipe->width());
            }
        }
    }
};

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
