// SPDX-License-Identifier: MIT
// Where a stored window goes on the screens there are now.
#include <QTest>

#include "WindowState.h"

class TstWindowPlacement : public QObject {
    Q_OBJECT

private slots:
    void placement_data() {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QList<QRect>>("availables");
        QTest::addColumn<int>("primary");
        QTest::addColumn<QRect>("expected");
        // Two monitors side by side; the primary is the right one, with a panel at its top.
        const QList<QRect> two{{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};
        const QList<QRect> twoAvail{{0, 0, 1920, 1040}, {1920, 32, 2560, 1408}};
        QTest::newRow("kept on the first monitor")
            << QRect(100, 80, 1200, 800) << two << twoAvail << 1 << QRect(100, 80, 1200, 800);
        QTest::newRow("kept on the second monitor")
            << QRect(2100, 200, 1400, 900) << two << twoAvail << 1 << QRect(2100, 200, 1400, 900);
        QTest::newRow("a monitor that is gone: centred on the primary, its size kept")
            << QRect(5000, 300, 1200, 800) << two << twoAvail << 1
            << QRect(1920 + (2560 - 1200) / 2, 32 + (1408 - 800) / 2, 1200, 800);
        QTest::newRow("left of every monitor")
            << QRect(-3000, -2000, 800, 600) << two << twoAvail << 0 << QRect(560, 220, 800, 600);
        QTest::newRow("only the primary is left, smaller than the window was")
            << QRect(2100, 200, 2400, 1300) << QList<QRect>{{0, 0, 1366, 768}}
            << QList<QRect>{{0, 0, 1366, 728}} << 0 << QRect(0, 0, 1366, 728);
        QTest::newRow("under the panel: moved into the available area")
            << QRect(2000, 0, 1200, 800) << two << twoAvail << 1 << QRect(2000, 32, 1200, 800);
        QTest::newRow("across two monitors: onto the one that holds its centre")
            << QRect(1700, 100, 1000, 700) << two << twoAvail << 0 << QRect(1920, 100, 1000, 700);
        QTest::newRow("hanging off the last monitor's right edge: moved back in")
            << QRect(4000, 100, 600, 700) << two << twoAvail << 0 << QRect(4480 - 600, 100, 600, 700);
        QTest::newRow("never below the window's minimum size")
            << QRect(10, 10, 100, 100) << two << twoAvail << 0 << QRect(10, 10, 360, 480);
        QTest::newRow("a screen that reports no available area")
            << QRect(50, 50, 800, 600) << QList<QRect>{{0, 0, 1024, 768}} << QList<QRect>{{}} << 0
            << QRect(50, 50, 800, 600);
    }
    void placement() {
        QFETCH(QRect, stored);
        QFETCH(QList<QRect>, screens);
        QFETCH(QList<QRect>, availables);
        QFETCH(int, primary);
        QFETCH(QRect, expected);
        QCOMPARE(WindowState::placement(stored, screens, availables, primary), expected);
    }
};

QTEST_GUILESS_MAIN(TstWindowPlacement)
#include "tst_windowplacement.moc"
