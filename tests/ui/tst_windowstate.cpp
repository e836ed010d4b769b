// SPDX-License-Identifier: MIT
// The window where it was: size, place, maximised state and page kept in the settings store as the
// window closes and put back at the next start, on a screen that still exists.
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include "../model/ModelTestSupport.h"
#include "SettingsStore.h"
#include "UiFixture.h"
#include "WindowState.h"

namespace {

constexpr int kCurvesPage = 2;
constexpr int kSettingsPage = 4;

int shownPage(UiFixture& ui) {
    return ui.find(QStringLiteral("pageSwipe"))->property("currentIndex").toInt();
}

}  // namespace

class TstWindowState : public QObject {
    Q_OBJECT

    // One run of the window: made, put where the store says, handed to `use`, closed.
    template <typename Use>
    void run(Use use, bool* restored = nullptr) {
        UiFixture ui;
        QVERIFY2(ui.loaded(), "main.qml did not load");
        WindowState state(ui.window());
        const bool fromStore = state.restore();
        if (restored) *restored = fromStore;
        ui.settle(2);
        use(ui);
        ui.window()->close();
    }

private slots:
    void init() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        ModelTest::prepareEmptyRecordFile();
    }

    void keptOnCloseAndRestored_data() {
        QTest::addColumn<bool>("maximized");
        QTest::newRow("normal") << false;
        QTest::newRow("maximised") << true;
    }
    void keptOnCloseAndRestored() {
        QFETCH(bool, maximized);
        const QRect placed(40, 30, 620, 520);
        bool restored = true;
        run(
            [&](UiFixture& ui) {
                ui.window()->setGeometry(placed);
                ui.settle(1);
                QVERIFY(ui.showPage(kCurvesPage));
                if (maximized) ui.window()->setWindowStates(Qt::WindowMaximized);
                ui.settle(1);
            },
            &restored);
        QVERIFY(!restored);  // a first start: nothing was stored

        {
            const std::unique_ptr<QSettings> store = SettingsStore::open();
            QCOMPARE(store->value(QStringLiteral("window/geometry")).toRect(), placed);
            QCOMPARE(store->value(QStringLiteral("window/maximized")).toBool(), maximized);
            QCOMPARE(store->value(QStringLiteral("window/page")).toInt(), kCurvesPage);
        }

        run(
            [&](UiFixture& ui) {
                QCOMPARE(ui.window()->windowStates().testFlag(Qt::WindowMaximized), maximized);
                if (!maximized) QCOMPARE(ui.window()->geometry(), placed);
                QCOMPARE(shownPage(ui), kCurvesPage);
                QTRY_VERIFY(ui.item(QStringLiteral("curvePage")) &&
                            ui.item(QStringLiteral("curvePage"))->isVisible());
                // Un-maximised it goes back to the size and place it had before.
                ui.window()->setWindowStates(Qt::WindowNoState);
                ui.settle(1);
                QCOMPARE(ui.window()->geometry(), placed);
                QVERIFY(ui.showPage(kSettingsPage));
            },
            &restored);
        QVERIFY(restored);
        const std::unique_ptr<QSettings> store = SettingsStore::open();
        QCOMPARE(store->value(QStringLiteral("window/maximized")).toBool(), false);
        QCOMPARE(store->value(QStringLiteral("window/page")).toInt(), kSettingsPage);
    }

    // A place on a monitor that has gone since: the window comes up on the primary screen, centred.
    void aVanishedScreenFallsBackToThePrimary() {
        {
            const std::unique_ptr<QSettings> store = SettingsStore::open();
            WindowState::write(*store, {QRect(5000, 4000, 500, 500), false, 99});
        }
        run([&](UiFixture& ui) {
            const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
            const QRect g = ui.window()->geometry();
            QVERIFY2(area.contains(g),
                     qPrintable(
                         QStringLiteral("%1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())));
            QCOMPARE(g.size(), QSize(500, 500));
            QCOMPARE(g.center(), area.center());
            QCOMPARE(shownPage(ui), 0);  // a page the window does not have
        });
    }
};

QTEST_MAIN(TstWindowState)
#include "tst_windowstate.moc"
