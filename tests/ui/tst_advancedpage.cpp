// SPDX-License-Identifier: MIT
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include "../model/ModelTestSupport.h"
#include "RecordingModel.h"
#include "UiFixture.h"
#include "bmsframe.h"

// The advanced page driven as a user would: the two mode buttons, the four output tiles, the texts of the
// run-control card, the protection entry card, and the ways between the settings, advanced and safety
// pages. Run-control calls are recorded; the state the module reports is set by each test.
class TstAdvancedPage : public QObject {
    Q_OBJECT

    std::unique_ptr<UiFixture> ui;
    // Borrowed: the fixture owns the model. The pointer is taken before ownership moves into `ui`
    // and is valid only until cleanupTestCase resets the fixture.
    RecordingModel* model = nullptr;

    // Positions in the page switcher, counted from 0. showPage takes them and pageIndex returns
    // them, so they have to follow the order of the pages in the main document.
    static constexpr int kSettingsPage = 4;
    static constexpr int kSafetyPage = 5;
    static constexpr int kAdvancedPage = 6;

    struct Output {
        const char* reported;
        const char* commanded;
    };
    // By output number: the property the module's state arrives in and the one of the last command.
    static constexpr Output kOutputs[] = {
        {"chgMos", "chgCmd"}, {"disMos", "disCmd"}, {"gcd", "gcdCmd"}, {"balancing", "balCmd"}};

    QQuickItem* page() const { return ui->item(QStringLiteral("advancedPage")); }
    QQuickItem* named(const QString& name) const { return UiFixture::childNamed(page(), name); }
    QQuickItem* output(int which) const { return named(QStringLiteral("output%1").arg(which)); }
    QString textOf(const QString& name) const {
        QQuickItem* item = named(name);
        return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }
    static QColor colour(QQuickItem* item, const char* property = "color") {
        return item->property(property).value<QColor>();
    }
    static QColor borderColour(QQuickItem* item) {
        auto* border = item->property("border").value<QObject*>();
        return border ? border->property("color").value<QColor>() : QColor();
    }
    // `c` as it shows over a card, by the theme's own blend.
    QColor overCard(const QColor& c) {
        QQmlComponent component(qmlEngine(page()));
        component.setData(QStringLiteral("import QtQuick\nimport \"qrc:/qml\"\nQtObject { property color c: "
                                         "Theme.over(Qt.rgba(%1, %2, %3, %4), Theme.cardSolid) }")
                              .arg(c.redF())
                              .arg(c.greenF())
                              .arg(c.blueF())
                              .arg(c.alphaF())
                              .toUtf8(),
                          QUrl());
        std::unique_ptr<QObject> o(component.create());
        return o ? o->property("c").value<QColor>() : QColor();
    }
    void set(const char* property, const QVariant& value) {
        QVERIFY2(ModelTest::setModelProperty(*model, property, value), property);
        ui->settle(1);
    }
    // Answers the confirmation for cutting an output: a button's objectName, or "escape".
    bool answerCut(const QString& answer) {
        QQuickItem* text = ui->item(QStringLiteral("cutConfirmText"));
        if (!text || !text->isVisible()) return false;
        if (answer == QLatin1String("escape")) {
            QTest::keyClick(ui->window(), Qt::Key_Escape);
            ui->settle(1);
        } else if (!ui->click(ui->item(answer))) {
            return false;
        }
        for (int i = 0; i < 100 && text->isVisible(); ++i) ui->settle(1);
        return !text->isVisible();
    }
    int pageIndex() const { return ui->item(QStringLiteral("pageSwipe"))->property("currentIndex").toInt(); }

    // A source switch restarts the model's timers (the simulation ticks, the status poll); the tests set
    // the reported state themselves and want it to stay.
    void switchSource(const QString& source) {
        model->link()->setSrcMode(source);
        for (QTimer* timer : model->findChildren<QTimer*>()) timer->stop();
        ui->settle(1);
    }
    // The module's report of the four outputs and, for each, a last command that differs from it.
    void report(bool chg, bool dis, bool gcd, bool bal) {
        const bool states[] = {chg, dis, gcd, bal};
        for (int which = 0; which < 4; ++which) {
            set(kOutputs[which].reported, states[which]);
            set(kOutputs[which].commanded, !states[which]);
        }
    }

private slots:
    // The scratch home is checked first: if that fails, QVERIFY returns before clearStore can
    // touch a store outside it. The store is cleared and the record file prepared before the model
    // is constructed, so the model starts from that state.
    void initTestCase() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        ModelTest::prepareEmptyRecordFile();
        auto recording = std::make_unique<RecordingModel>();
        // Has to come before the move, which leaves `recording` null.
        model = recording.get();
        ui = std::make_unique<UiFixture>(std::move(recording));
        QVERIFY2(ui->loaded(), "main.qml did not load");
    }
    void cleanupTestCase() { ui.reset(); }
    // Runs before every data row, not just once per test function, so no row depends on what an
    // earlier one left behind.
    void init() {
        // First, because one test leaves the source at "sim" and a switch restarts the timers,
        // which could overwrite values set before it.
        switchSource(QStringLiteral("serial"));
        set("ctrlMode", 0);
        set("ctrlStatus", QString());
        // All four outputs are off and, through report, all four last commands are on.
        report(false, false, false, false);
        set("protReported", false);
        set("protSource", 0);
        set("protBackupAvail", false);
        // Drops whatever was recorded during the preparation above. The tests compare the whole
        // list, so a call made from here on counts, including one caused by showing the page.
        model->calls.clear();
        ui->resize(430, 800);
        QVERIFY(ui->showPage(kAdvancedPage));
        // click() scrolls the page to reach its target, so the previous test may have left it
        // scrolled down.
        page()->setProperty("contentY", 0);
        ui->settle(1);
    }

    // ---- Output tiles ----------------------------------------------------------------------------------

    // The command is the inverse of what the module reports, whatever was commanded last: after a lost or
    // refused command the click still does what the tile suggests.
    void aClickSendsTheInverseOfTheReportedState_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<QString>("call");
        // The last command is set against the report in each row to tell the two apart. Here the
        // report is on and the command off: inverting the report gives false, as expected, while
        // inverting the command would give true.
        QTest::newRow("charge on, last command off") << 0 << true << "setOutput(0, false)";
        QTest::newRow("charge off, last command on") << 0 << false << "setOutput(0, true)";
        QTest::newRow("discharge on, last command off") << 1 << true << "setOutput(1, false)";
        QTest::newRow("discharge off, last command on") << 1 << false << "setOutput(1, true)";
        QTest::newRow("GCD on, last command off") << 2 << true << "setOutput(2, false)";
        QTest::newRow("GCD off, last command on") << 2 << false << "setOutput(2, true)";
        QTest::newRow("balancing on, last command off") << 3 << true << "setOutput(3, false)";
        QTest::newRow("balancing off, last command on") << 3 << false << "setOutput(3, true)";
    }
    // The recorder only notes the call, so the reported state stays as set and both clicks start
    // from the same situation.
    void aClickSendsTheInverseOfTheReportedState() {
        QFETCH(int, which);
        QFETCH(bool, reported);
        QFETCH(QString, call);
        set("ctrlMode", 1);
        set(kOutputs[which].reported, reported);
        set(kOutputs[which].commanded, !reported);
        // Cutting the charge or discharge path is confirmed first.
        const bool asks = reported && which <= 1;
        // A click on an output that is reported off, or on GCD or balancing, has to send its
        // command at once; only the other cases pass through the dialog.
        QVERIFY(ui->click(output(which)));
        if (asks) QVERIFY(answerCut(QStringLiteral("cutConfirmButton")));
        // The whole list is compared, so a missing call, a second one or one for another output
        // fails alike.
        QCOMPARE(model->calls, QStringList{call});
        // A second click before the module answers sends the same command again, not its inverse.
        QVERIFY(ui->click(output(which)));
        // The report still says on, so the page has to ask again: an earlier confirmation does not
        // carry over to the next click.
        if (asks) QVERIFY(answerCut(QStringLiteral("cutConfirmButton")));
        QCOMPARE(model->calls, (QStringList{call, call}));
    }

    // Switching the charge or discharge MOSFET off asks once, naming what will happen; "取消" and Esc send
    // nothing. Switching on, GCD and balancing ask nothing (the rows above).
    void cuttingPowerIsConfirmed_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("answer");  // a button's name, or "escape"
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sent");
        const QString discharge = QStringLiteral("断开放电管将切断负载供电，确定？");
        const QString charge = QStringLiteral("断开充电管将停止对电池组充电，确定？");
        // The ways to answer are spread over the two outputs: both confirm, discharge is refused
        // by the cancel button and charge by Esc. The question names the output, so each row also
        // fixes the wording.
        QTest::newRow("discharge, confirmed") << 1 << "cutConfirmButton" << discharge << true;
        QTest::newRow("discharge, cancelled") << 1 << "cutCancel" << discharge << false;
        QTest::newRow("charge, confirmed") << 0 << "cutConfirmButton" << charge << true;
        QTest::newRow("charge, escape") << 0 << "escape" << charge << false;
    }
    void cuttingPowerIsConfirmed() {
        QFETCH(int, which);
        QFETCH(QString, answer);
        QFETCH(QString, text);
        QFETCH(bool, sent);
        set("ctrlMode", 1);
        set(kOutputs[which].reported, true);
        QVERIFY(ui->click(output(which)));
        // Checked while the question is still open: nothing may be sent before it is answered.
        QVERIFY(model->calls.isEmpty());
        // Searched in the whole scene, as answerCut does, not below the page.
        QQuickItem* shown = ui->item(QStringLiteral("cutConfirmText"));
        QVERIFY(shown && shown->isVisible());
        QCOMPARE(shown->property("text").toString(), text);
        QVERIFY(answerCut(answer));
        // A confirmed row for output 1 expects exactly "setOutput(1, false)"; a refused one
        // expects an empty list.
        QCOMPARE(model->calls,
                 sent ? QStringList{QStringLiteral("setOutput(%1, false)").arg(which)} : QStringList());
        // Closed either way: the page takes clicks again.
        QVERIFY(ui->click(output(2)));
        // Output 2 is sent without a question, so this click adds exactly one call: 1 + 1 = 2
        // after a confirmed cut, 0 + 1 = 1 after a refused one. A dialog still covering the page
        // would swallow the click.
        QCOMPARE(model->calls.size(), sent ? 2 : 1);
    }

    // All four combinations of mode and source, of which only manual mode over the serial source
    // may send anything.
    void outputsAnswerOnlyInManualModeWithAModule_data() {
        QTest::addColumn<int>("ctrlMode");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("live");
        QTest::newRow("manual, serial") << 1 << "serial" << true;
        QTest::newRow("autonomous, serial") << 0 << "serial" << false;
        QTest::newRow("manual, simulation") << 1 << "sim" << false;
        QTest::newRow("autonomous, simulation") << 0 << "sim" << false;
    }
    void outputsAnswerOnlyInManualModeWithAModule() {
        QFETCH(int, ctrlMode);
        QFETCH(QString, source);
        QFETCH(bool, live);
        // Before the states are set, since the switch restarts the timers that would change them.
        switchSource(source);
        set("ctrlMode", ctrlMode);
        report(true, false, true, false);
        for (int which = 0; which < 4; ++which) {
            // In the read-only cases the click still has to reach the tile; what must be missing
            // is the call, not the click.
            QVERIFY(ui->click(output(which)));
            // Output 0 is the only one here that asks: output 1 is reported off, so its click
            // switches on, and outputs 2 and 3 never ask. Without the answer the open dialog would
            // be in the way of the next tile.
            if (live && which == 0) QVERIFY(answerCut(QStringLiteral("cutConfirmButton")));
            QQuickItem* area = UiFixture::childNamed(output(which), QStringLiteral("toggleArea"));
            // The cursor has to agree with the behaviour: a hand only where a click does
            // something.
            QCOMPARE(area->property("cursorShape").toInt(),
                     int(live ? Qt::PointingHandCursor : Qt::ArrowCursor));
        }
        // The inverse of the report of on, off, on, off, in the order of the clicks. The other
        // three combinations must leave the list empty.
        QCOMPARE(model->calls, live ? (QStringList{"setOutput(0, false)", "setOutput(1, true)",
                                                   "setOutput(2, false)", "setOutput(3, true)"})
                                    : QStringList());
    }

    // Green for on, grey for off, from the module's report alone, in either mode; each tile shows its own
    // output.
    void tileColoursFollowTheReportOnly_data() {
        // The two patterns are complements, so each output is seen both on and off in each mode.
        // Neighbouring tiles always differ, so one that showed its neighbour's state would fail.
        QTest::addColumn<int>("ctrlMode");
        QTest::addColumn<QList<bool>>("states");
        QTest::newRow("autonomous, charge and GCD on") << 0 << QList<bool>{true, false, true, false};
        QTest::newRow("autonomous, discharge and balancing on") << 0 << QList<bool>{false, true, false, true};
        QTest::newRow("manual, charge and GCD on") << 1 << QList<bool>{true, false, true, false};
        QTest::newRow("manual, discharge and balancing on") << 1 << QList<bool>{false, true, false, true};
    }
    void tileColoursFollowTheReportOnly() {
        QFETCH(int, ctrlMode);
        QFETCH(QList<bool>, states);
        set("ctrlMode", ctrlMode);
        report(states[0], states[1], states[2], states[3]);  // every last command says the opposite
        // The pointer off the tiles: a tile under it is lit up a little.
        QTest::mouseMove(ui->window(), QPoint(1, 1));
        // One more frame after the pointer has moved, so the highlight is gone before the picture
        // is taken.
        ui->settle(1);
        // One picture serves all four tiles, as nothing changes the state inside the loop.
        const QImage frame = ui->grab();
        const QColor on(QStringLiteral("#34e08a"));
        for (int which = 0; which < 4; ++which) {
            const bool active = states[which];
            QQuickItem* tile = output(which);
            // The dot and the label have the same object names in every tile, so they are searched
            // below their own tile; a search from the page would return those of the first.
            QQuickItem* dot = UiFixture::childNamed(tile, QStringLiteral("toggleDot"));
            QQuickItem* label = UiFixture::childNamed(tile, QStringLiteral("toggleLabel"));
            QCOMPARE(tile->property("active").toBool(), active);
            // The colours as they show over the card, made opaque (no seams at fractional scales).
            QCOMPARE(colour(tile),
                     overCard(active ? QColor::fromRgbF(52 / 255., 224 / 255., 138 / 255., 0.12)
                                     : QColor::fromRgbF(110 / 255., 150 / 255., 205 / 255., 0.10)));
            // Read-only: flat, without a button's frame.
            if (tile->property("interactive").toBool())
                QCOMPARE(borderColour(tile),
                         overCard(active ? QColor::fromRgbF(52 / 255., 224 / 255., 138 / 255., 0.45)
                                         : QColor::fromRgbF(140 / 255., 190 / 255., 1, 0.18)));
            else
                QCOMPARE(borderColour(tile), colour(tile));
            // Dot and label share the green when on but have different greys when off, so the two
            // are compared separately.
            QCOMPARE(colour(dot), active ? on : QColor(QStringLiteral("#5f7189")));
            QCOMPARE(colour(label), active ? on : QColor(QStringLiteral("#9db3d2")));
            QCOMPARE(label->property("font").value<QFont>().bold(), active);
            // What is drawn: the dot's centre pixel in its colour.
            const QColor drawn = frame.pixelColor(ui->centreOf(dot));
            // Checks the rendered frame and not just the property. Red and green are enough to
            // tell the states apart: on is 52 and 224, off is 95 and 113, so green differs by 111,
            // far beyond the tolerance of 12 left for rendering.
            QVERIFY2(
                qAbs(drawn.red() - colour(dot).red()) < 12 && qAbs(drawn.green() - colour(dot).green()) < 12,
                qPrintable(QStringLiteral("output %1 drawn as %2").arg(which).arg(drawn.name())));
        }
    }

    // Ties the number a tile carries to the words on it: swapped labels would make a user switch a
    // different output from the one named.
    void tilesKeepTheirLabels() {
        const QStringList labels{"充电管", "放电管", "GCD", "均衡"};
        for (int which = 0; which < 4; ++which) {
            QCOMPARE(output(which)->property("which").toInt(), which);
            QCOMPARE(UiFixture::childNamed(output(which), QStringLiteral("toggleLabel"))
                         ->property("text")
                         .toString(),
                     labels[which]);
        }
    }

    // ---- Mode buttons ----------------------------------------------------------------------------------

    void modeButtonsAskTheModel_data() {
        QTest::addColumn<int>("ctrlMode");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("call");
        // Every mode is asked for from both modes. Pressing the button of the mode already
        // selected still sends the call, so the request can be repeated.
        QTest::newRow("人工 from autonomous") << 0 << "modeManual"
                                              << "setControlMode(true)";
        QTest::newRow("人工 again in manual") << 1 << "modeManual"
                                              << "setControlMode(true)";
        QTest::newRow("自主 from manual") << 1 << "modeAuto"
                                          << "setControlMode(false)";
        QTest::newRow("自主 again in autonomous") << 0 << "modeAuto"
                                                  << "setControlMode(false)";
    }
    void modeButtonsAskTheModel() {
        QFETCH(int, ctrlMode);
        QFETCH(QString, button);
        QFETCH(QString, call);
        set("ctrlMode", ctrlMode);
        QVERIFY(ui->click(named(button)));
        QCOMPARE(model->calls, QStringList{call});
        // The selection is the model's mode, not the last click (the recorded call changes nothing).
        QCOMPARE(named(QStringLiteral("modeManual"))->property("selected").toBool(), ctrlMode == 1);
        // Together with the line above: exactly one of the two buttons is selected, and it is the
        // one for the mode set before the click, even when the other was pressed.
        QCOMPARE(named(QStringLiteral("modeAuto"))->property("selected").toBool(), ctrlMode == 0);
    }

    void selectedModeIsGreen_data() {
        QTest::addColumn<int>("ctrlMode");
        QTest::newRow("autonomous") << 0;
        QTest::newRow("manual") << 1;
    }
    void selectedModeIsGreen() {
        QFETCH(int, ctrlMode);
        set("ctrlMode", ctrlMode);
        // The expected selection is worked out from the row's mode, so each run checks one
        // selected and one unselected button.
        const struct {
            const char* name;
            const char* text;
            bool selected;
        } buttons[] = {{"modeManual", "人工", ctrlMode == 1},
                       {"modeAuto", "自主（芯片接管）", ctrlMode == 0}};
        for (const auto& b : buttons) {
            QQuickItem* button = named(QString::fromLatin1(b.name));
            // Both buttons use the same label name, so the search starts at the button itself.
            QQuickItem* label = UiFixture::childNamed(button, QStringLiteral("modeLabel"));
            QCOMPARE(label->property("text").toString(), QString::fromUtf8(b.text));
            QCOMPARE(colour(label), b.selected ? QColor("#34e08a") : QColor("#c3d5ec"));
            QCOMPARE(label->property("font").value<QFont>().bold(), b.selected);
            QCOMPARE(
                borderColour(button),
                overCard(b.selected ? QColor("#34e08a") : QColor::fromRgbF(140 / 255., 190 / 255., 1, 0.18)));
            // The fill of a selected button is a little stronger than that of an output that is
            // on, 0.14 against 0.12, and its frame is the full green instead of a 0.45 share. The
            // unselected look equals that of an output that is off.
            QCOMPARE(colour(button),
                     overCard(b.selected ? QColor::fromRgbF(52 / 255., 224 / 255., 138 / 255., 0.14)
                                         : QColor::fromRgbF(110 / 255., 150 / 255., 205 / 255., 0.10)));
        }
    }

    // ---- Texts -----------------------------------------------------------------------------------------

    void statusTextIsTheModelsOrTheDefault_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        // An empty status must give the default hint rather than a blank line; the other rows
        // expect the model's text unchanged.
        QTest::newRow("nothing yet") << QString() << "默认自主；切到人工后点按钮即可开关。";
        QTest::newRow("manual") << "已切到人工：四个控件可点击；按钮显示命令意图，实际回读见下方提示。"
                                << "已切到人工：四个控件可点击；按钮显示命令意图，实际回读见下方提示。";
        QTest::newRow("command sent") << "充电管 → 关，命令已下发，等待 0x80 应答与 0x15 回读"
                                      << "充电管 → 关，命令已下发，等待 0x80 应答与 0x15 回读";
    }
    void statusTextIsTheModelsOrTheDefault() {
        QFETCH(QString, status);
        QFETCH(QString, shown);
        set("ctrlStatus", status);
        QCOMPARE(textOf(QStringLiteral("ctrlStatusText")), shown);
        // Checked in every row, because the help text and the title must not depend on the status.
        QCOMPARE(textOf(QStringLiteral("ctrlHelpText")),
                 QStringLiteral("方块=模块真实状态（绿=开 / 灰=关），人工或自主都一样。人工模式点击=下发取反"
                                "命令；自主模式只读，全部交 BQ76952 保护逻辑控制。"));
        QCOMPARE(textOf(QStringLiteral("advancedTitle")), QStringLiteral("高级设置"));
    }

    // The entry card says where the thresholds come from, from a real 0x24 report of the module.
    void protectionEntryFollowsTheReport_data() {
        QTest::addColumn<bool>("reported");
        QTest::addColumn<int>("sourceByte");
        QTest::addColumn<int>("backupByte");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("originColour");
        QTest::addColumn<QString>("backup");
        QTest::addColumn<QString>("backupColour");
        QTest::newRow("no report") << false << 0 << 0 << "未读回（显示模型库缺省）"
                                   << "#ffb547"
                                   << "不可用"
                                   << "#9db3d2";
        QTest::newRow("user values, backup") << true << 1 << 1 << "用户自定义"
                                             << "#35c2ff"
                                             << "可恢复上一版"
                                             << "#34e08a";
        QTest::newRow("library values, no backup") << true << 0 << 0 << "模型库默认"
                                                   << "#e8f2ff"
                                                   << "不可用"
                                                   << "#9db3d2";
        QTest::newRow("source 2 is the library") << true << 2 << 3 << "模型库默认"
                                                 << "#e8f2ff"
                                                 << "可恢复上一版"
                                                 << "#34e08a";
    }
    void protectionEntryFollowsTheReport() {
        QFETCH(bool, reported);
        QFETCH(int, sourceByte);
        QFETCH(int, backupByte);
        QFETCH(QString, origin);
        QFETCH(QString, originColour);
        QFETCH(QString, backup);
        QFETCH(QString, backupColour);
        if (reported) {
            BmsFrame::ProtParams params{4200, 4050, 2900, 3100, 50, 60, 0, -20, 4100, 100, 200, 1000};
            QByteArray payload;
            payload.append(char(sourceByte))
                .append(char(backupByte))
                .append(BmsFrame::encodeProtBlock(params));
            model->session()->dispatchFrame(BmsFrame::build(BmsFrame::Cmd::ProtQuery, payload), true);
            ui->settle(1);
        }
        QCOMPARE(textOf(QStringLiteral("protSourceText")), origin);
        QCOMPARE(colour(named(QStringLiteral("protSourceText"))), QColor(originColour));
        QCOMPARE(textOf(QStringLiteral("protBackupText")), backup);
        QCOMPARE(colour(named(QStringLiteral("protBackupText"))), QColor(backupColour));
    }

    // ---- Navigation ------------------------------------------------------------------------------------

    void buttonsLeadBetweenSettingsAdvancedAndSafety() {
        // init leaves the advanced page open, while the round trip starts from the settings page.
        QVERIFY(ui->showPage(kSettingsPage));
        // Each step starts on the page the previous one led to: 4 to 6, 6 to 5, 5 back to 6, 6
        // back to 4. Reordering or dropping a step breaks the chain, since the next button would
        // be on a page that is not shown.
        const struct {
            const char* page;
            const char* button;
            int to;
        } steps[] = {{"settingsPage", "advancedEnter", kAdvancedPage},
                     {"advancedPage", "openSafety", kSafetyPage},
                     {"safetyPage", "safetyBack", kAdvancedPage},
                     {"advancedPage", "advancedBack", kSettingsPage}};
        for (const auto& step : steps) {
            // Looked up below the page that should be open.
            QQuickItem* button = UiFixture::childNamed(ui->item(QString::fromLatin1(step.page)),
                                                       QString::fromLatin1(step.button));
            QVERIFY2(ui->click(button), step.button);
            // Read directly after the click, before showPage below could itself move the switcher
            // to that page and hide a button that does nothing.
            QCOMPARE(pageIndex(), step.to);
            QVERIFY(ui->showPage(step.to));  // in place before the next click
        }
    }

    // ---- Layout ----------------------------------------------------------------------------------------

    // Narrow: the cards one under the other; wide: side by side, each half the page, so no control runs
    // across the whole window. No text is cut short either way.
    void cardsStackWhenNarrowAndStandSideBySideWhenWide_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("sideBySide");
        // The change of layout lies somewhere between 430 and 1440 wide; the exact width is not
        // fixed by these rows.
        QTest::newRow("430x800") << QSize(430, 800) << false;
        QTest::newRow("360x480") << QSize(360, 480) << false;
        QTest::newRow("1440x780") << QSize(1440, 780) << true;
        QTest::newRow("1920x1040") << QSize(1920, 1040) << true;
    }
    void cardsStackWhenNarrowAndStandSideBySideWhenWide() {
        QFETCH(QSize, window);
        QFETCH(bool, sideBySide);
        set("ctrlMode", 1);
        set("ctrlStatus", QStringLiteral("已切到自主：均衡交还芯片（0x0D），撤销 MOS 人工禁止（0x02/0x04）"));
        // The long status is set first and showPage waits for the page to be in place, so the
        // boxes below are measured with the final text and size.
        ui->resize(window.width(), window.height());
        QVERIFY(ui->showPage(kAdvancedPage));
        QQuickItem* run = named(QStringLiteral("runControlCard"));
        QQuickItem* prot = named(QStringLiteral("protEntryCard"));
        // Both boxes are mapped into the page's coordinates; the cards' own positions are relative
        // to their parents and could not be compared directly.
        const QRectF runBox = run->mapRectToItem(page(), QRectF(0, 0, run->width(), run->height()));
        const QRectF protBox = prot->mapRectToItem(page(), QRectF(0, 0, prot->width(), prot->height()));
        QVERIFY(!runBox.intersects(protBox));
        if (sideBySide) {
            // Side by side means the same top edge, run control on the left and a gap between the
            // two, as the comparison is strict.
            QCOMPARE(protBox.top(), runBox.top());
            QVERIFY(protBox.left() > runBox.right());
            QVERIFY(runBox.width() < page()->width() / 2);
        } else {
            QVERIFY(protBox.top() > runBox.bottom());
            // Stacked cards have to be equally wide, which a card sized by its own content would
            // not be.
            QCOMPARE(protBox.width(), runBox.width());
        }
        for (QQuickItem* card : {run, prot}) {
            // A walk through the whole card, level by level: each item taken from the front puts
            // its children at the back.
            QList<QQuickItem*> items{card};
            while (!items.isEmpty()) {
                QQuickItem* item = items.takeFirst();
                items << item->childItems();
                // Only text items have a `truncated` property; others are passed over, but their
                // children were queued before this check and are still visited. Hidden texts are
                // not judged.
                if (item->metaObject()->indexOfProperty("truncated") < 0 || !item->isVisible()) continue;
                const QString text = item->property("text").toString();
                // The hint beside "打开配置" may be shortened on the narrowest window; nothing else.
                if (text.startsWith(QStringLiteral("过充 / 过放"))) continue;
                QVERIFY2(!item->property("truncated").toBool(), qPrintable(text));
                // Wrapped texts grow the card instead of running out of it.
                const QRectF box = item->mapRectToItem(card, QRectF(0, 0, item->width(), item->height()));
                // Measured in the card's coordinates, where its lower edge is its height, however
                // deeply the text is nested.
                QVERIFY2(box.bottom() <= card->height(), qPrintable(text));
            }
        }
    }
};

// Supplies main() with the application object. The include after it is needed because a class with
// Q_OBJECT is defined in this source file, so its generated code has to be compiled here.
QTEST_MAIN(TstAdvancedPage)
#include "tst_advancedpage.moc"
