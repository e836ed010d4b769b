// SPDX-License-Identifier: MIT
#include <QSignalSpy>
#include <QTest>
#include <climits>

#include "../model/ModelTestSupport.h"
#include "RecordingModel.h"
#include "UiFixture.h"
#include "bmsframe.h"

// The recording model with the model's own protection values: the form is checked against what the
// model really serves, while the read, write and restore commands are only recorded.
class ProtectionModel : public RecordingModel {
    Q_OBJECT

public:
    ProtectionModel() { realProtValues = true; }
};

// The safety page driven as a user would: the form before and after a report of the module, editing,
// writing, reading and the restore confirmation.
class TstSafetyPage : public QObject {
    Q_OBJECT

    std::unique_ptr<UiFixture> ui;
    // Not owned here: initTestCase() moves the object into the fixture and keeps only this
    // pointer. It is valid from then until cleanupTestCase() resets `ui`, and must never be
    // deleted through this name.
    ProtectionModel* model = nullptr;

    static constexpr int kSafetyPage = 5;

    QQuickItem* page() const { return ui->item(QStringLiteral("safetyPage")); }
    // On the page, or (the confirmation's layer, over the whole window) anywhere in the window.
    QQuickItem* named(const QString& name) const {
        QQuickItem* item = UiFixture::childNamed(page(), name);
        return item ? item : ui->item(name);
    }
    QQuickItem* field(const QString& key) const { return named(QStringLiteral("protField_") + key); }
    QString textOf(const QString& name) const {
        QQuickItem* item = named(name);
        return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }
    QColor colourOf(const QString& name) const { return named(name)->property("color").value<QColor>(); }
    QVariantMap vals() const { return page()->property("vals").toMap(); }
    bool shown(const QString& name) const {
        QQuickItem* item = named(name);
        return item && item->isVisible();
    }
    // The twelve form values as whole numbers, whatever number type they came back as.
    QMap<QString, int> valsAsInts() const {
        QMap<QString, int> out;
        const QVariantMap v = vals();
        for (const QString& key : kKeys) out.insert(key, v.contains(key) ? v.value(key).toInt() : INT_MIN);
        return out;
    }
    void set(const char* property, const QVariant& value) {
        QVERIFY2(ModelTest::setModelProperty(*model, property, value), property);
        ui->settle(1);
    }
    // The texts the twelve fields show, by key.
    QVariantMap shownValues() const {
        QVariantMap out;
        for (const QString& key : kKeys) out.insert(key, field(key)->property("text").toString());
        return out;
    }
    void type(const QString& key, const QString& text) {
        QVERIFY2(ui->typeInto(field(key), text), qPrintable(key));
    }
    void pressEnter() {
        QTest::keyClick(ui->window(), Qt::Key_Return);
        ui->settle(1);
    }
    // A 0x24 report of the module, through the model's own frame path.
    void feedReport(const BmsFrame::ProtParams& params, int sourceByte, int backupByte) {
        QByteArray payload;
        payload.append(char(sourceByte)).append(char(backupByte)).append(BmsFrame::encodeProtBlock(params));
        model->session()->dispatchFrame(BmsFrame::build(BmsFrame::Cmd::ProtQuery, payload), true);
        ui->settle(1);
    }

    // The order is that of the cells on the page. The arrays of labels and limits in
    // fieldsComeInTheModulesOrderWithTheirUnits() are matched to it by index, and the row
    // arithmetic in gridColumnsFollowTheWidth() counts along it, so a new key has to be added at
    // the same place in all of them.
    inline static const QStringList kKeys{"ov",  "ovRec", "uv",      "uvRec", "otc", "otd",
                                          "utc", "utd",   "balance", "occ",   "ocd", "capMah"};
    // Library defaults of chemistry code 1 with no capacity reported.
    static QVariantMap codeOneTexts() {
        // The capacity of 0 lies below that field's own minimum of 100. It still shows, since a
        // validator limits what is typed and not what a binding puts in the field.
        return {{"ov", "4250"},      {"ovRec", "4100"}, {"uv", "3000"}, {"uvRec", "3200"},
                {"otc", "50"},       {"otd", "60"},     {"utc", "0"},   {"utd", "-20"},
                {"balance", "4150"}, {"occ", "100"},    {"ocd", "200"}, {"capMah", "0"}};
    }
    // A module report unlike any library row.
    static BmsFrame::ProtParams moduleParams() {
        // The values are given by position, in the order of kKeys. The last one counts in steps of
        // 100 mAh: 1000 here is the 100000 that moduleTexts() expects in the capacity field.
        return {4180, 4030, 2850, 3050, 45, 55, 2, -15, 4120, 90, 180, 1000};
    }
    // Each of the twelve texts differs from its counterpart in codeOneTexts(), so a field that
    // missed the report cannot pass by chance.
    static QVariantMap moduleTexts() {
        return {{"ov", "4180"},      {"ovRec", "4030"}, {"uv", "2850"}, {"uvRec", "3050"},
                {"otc", "45"},       {"otd", "55"},     {"utc", "2"},   {"utd", "-15"},
                {"balance", "4120"}, {"occ", "90"},     {"ocd", "180"}, {"capMah", "100000"}};
    }

private slots:
    void initTestCase() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        ModelTest::prepareEmptyRecordFile();
        auto recording = std::make_unique<ProtectionModel>();
        model = recording.get();
        ui = std::make_unique<UiFixture>(std::move(recording));
        QVERIFY2(ui->loaded(), "main.qml did not load");
    }
    void cleanupTestCase() { ui.reset(); }
    void init() {
        page()->forceActiveFocus();  // no field left in edit by the test before
        // No report and no pack yet: the library's first row.
        set("packReported", false);
        set("packChemType", 0);
        set("packCapMah", 0);
        set("protReported", false);
        set("protSource", 0);
        set("protBackupAvail", false);
        set("protStatus", QString());
        // The form keeps unsent edits until the model says something changed; say it, whatever the last
        // test left behind.
        emit model->protection()->protChanged();
        page()->setProperty("confirmOpen", false);
        model->calls.clear();
        model->protWritten.clear();
        ui->resize(430, 800);
        QVERIFY(ui->showPage(kSafetyPage));
    }

    // ---- Values shown ----------------------------------------------------------------------------------

    void fieldsComeInTheModulesOrderWithTheirUnits() {
        const QStringList labels{"过充保护 OV（mV）", "过充恢复（mV）",    "过放保护 UV（mV）",
                                 "过放恢复（mV）",    "充电过温（℃）",     "放电过温（℃）",
                                 "充电低温（℃）",     "放电低温（℃）",     "均衡启动（mV）",
                                 "充电过流保护（A）", "放电过流保护（A）", "容量（mAh）"};
        // The grid may have children that are not cells, so only names starting with "protCell_"
        // count. That prefix is nine characters long, hence mid(9): "protCell_ovRec" gives
        // "ovRec".
        QQuickItem* grid = named(QStringLiteral("protGrid"));
        QVERIFY(grid);
        QStringList keys;
        for (QQuickItem* cell : grid->childItems()) {
            const QString name = cell->objectName();
            if (name.startsWith(QStringLiteral("protCell_"))) keys << name.mid(9);
        }
        QCOMPARE(keys, kKeys);
        // Lowest and highest accepted value for each key, by index in kKeys: `ov` takes 2000 to
        // 4500, the four temperatures -40 to 120, `capMah` 100 to 655300.
        const int lo[] = {2000, 2000, 1500, 1500, -40, -40, -40, -40, 1500, 1, 1, 100};
        const int hi[] = {4500, 4500, 3500, 3500, 120, 120, 120, 120, 4500, 300, 400, 655300};
        for (int i = 0; i < kKeys.size(); ++i) {
            QCOMPARE(textOf(QStringLiteral("protLabel_") + kKeys[i]), labels[i]);
            QObject* validator = field(kKeys[i])->property("validator").value<QObject*>();
            QVERIFY(validator);
            QCOMPARE(validator->property("bottom").toInt(), lo[i]);
            QCOMPARE(validator->property("top").toInt(), hi[i]);
            // Digits only, except where a minus sign is needed.
            QCOMPARE(field(kKeys[i])->property("inputMethodHints").toInt(),
                     int(lo[i] < 0 ? Qt::ImhFormattedNumbersOnly : Qt::ImhDigitsOnly));
        }
    }

    // Uses the state left by init() alone. With packChemType at 0 the form falls back on the
    // values of chemistry code 1.
    void beforeAReportTheLibraryDefaultsShow() {
        QCOMPARE(shownValues(), codeOneTexts());
        QVERIFY(page()->property("fromLib").toBool());
        QCOMPARE(textOf(QStringLiteral("valueOrigin")), QStringLiteral("模型库缺省值（未从模块读回）"));
        QCOMPARE(colourOf(QStringLiteral("valueOrigin")), QColor("#ffb547"));
    }

    // A pack report changes the chemistry and so the defaults; edits not sent are dropped.
    void aPackReportReloadsTheDefaults_data() {
        // `expected` lists only some keys in each row, and only those are compared.
        QTest::addColumn<int>("chemistry");
        QTest::addColumn<int>("capMah");
        QTest::addColumn<QVariantMap>("expected");
        QTest::newRow("code 3, 20 Ah")
            << 3 << 20000
            << QVariantMap{
                   {"ov", "3700"}, {"uv", "2500"}, {"utd", "-20"}, {"balance", "3600"}, {"capMah", "20000"}};
        // Library values outside the field's range are shown all the same.
        QTest::newRow("code 10, no capacity")
            << 10 << 0
            << QVariantMap{
                   {"ov", "1500"}, {"uv", "950"}, {"otd", "60"}, {"balance", "1350"}, {"capMah", "0"}};
        // The capacity is shown in whole steps of 100 mAh: 1234 is 12 steps and a remainder, so
        // the field reads 1200.
        QTest::newRow("code 6, 1.234 Ah rounds to 0.1 Ah")
            << 6 << 1234 << QVariantMap{{"ov", "2850"}, {"uv", "500"}, {"utd", "-40"}, {"capMah", "1200"}};
    }
    void aPackReportReloadsTheDefaults() {
        QFETCH(int, chemistry);
        QFETCH(int, capMah);
        QFETCH(QVariantMap, expected);
        // The edit is committed and checked first. Otherwise a later default in `ov` would not
        // prove that an edit had been dropped.
        type(QStringLiteral("ov"), QStringLiteral("4300"));
        pressEnter();
        QCOMPARE(vals().value(QStringLiteral("ov")).toInt(), 4300);
        set("packChemType", chemistry);
        set("packCapMah", capMah);
        set("packReported", true);
        const QVariantMap shown = shownValues();
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(shown.value(it.key()), it.value());
        // A pack report changes which defaults apply, but the values still come from the library
        // and not from the module.
        QVERIFY(page()->property("fromLib").toBool());
    }

    // The module's values replace everything, the user's unsent edits included.
    void aReportReplacesTheFormAndTheEdits() {
        // Two edits in different states: `ov` is already stored in `vals`, while `otc` exists only
        // as text in its field. The report has to replace both.
        type(QStringLiteral("ov"), QStringLiteral("4300"));
        pressEnter();
        type(QStringLiteral("otc"), QStringLiteral("48"));  // still being typed when the report arrives
        QVERIFY(field(QStringLiteral("otc"))->hasActiveFocus());
        feedReport(moduleParams(), 1, 1);
        QCOMPARE(shownValues(), moduleTexts());
        // The fields were compared above; these lines check the values behind them, which are what
        // a write would send.
        QCOMPARE(vals().value(QStringLiteral("ov")).toInt(), 4180);
        QCOMPARE(vals().value(QStringLiteral("capMah")).toInt(), 100000);
        QVERIFY(!page()->property("fromLib").toBool());
        QCOMPARE(textOf(QStringLiteral("valueOrigin")), QStringLiteral("模块当前生效值（0x24 已读回）"));
        QCOMPARE(colourOf(QStringLiteral("valueOrigin")), QColor("#34e08a"));
        QCOMPARE(textOf(QStringLiteral("backupState")), QStringLiteral("设备备份 可用"));
        QCOMPARE(colourOf(QStringLiteral("backupState")), QColor("#34e08a"));
        QVERIFY2(textOf(QStringLiteral("protStatusText"))
                     .startsWith(QStringLiteral("已读回：OV 4180 / UV 2850 mV")),
                 qPrintable(textOf(QStringLiteral("protStatusText"))));
        // Leaving the field afterwards keeps the module's value.
        page()->forceActiveFocus();
        ui->settle(1);
        // Losing the focus ends the edit, the moment at which the typed 48 could still have
        // overwritten the module's 45.
        QCOMPARE(field(QStringLiteral("otc"))->property("text").toString(), QStringLiteral("45"));
        QCOMPARE(vals().value(QStringLiteral("otc")).toInt(), 45);
    }

    void statusCardTexts_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("backup");
        QTest::addColumn<QString>("statusShown");
        QTest::addColumn<QString>("backupShown");
        QTest::addColumn<QString>("backupColour");
        QTest::newRow("nothing yet") << QString() << false
                                     << "点「读取」可拉取模块当前阈值；点「写入」下发新值"
                                     << "设备备份 不可用"
                                     << "#9db3d2";
        // A status from the model appears word for word, and the backup line turns green when a
        // backup is available.
        QTest::newRow("refused") << "未下发：过充恢复必须小于过充 OV" << true
                                 << "未下发：过充恢复必须小于过充 OV"
                                 << "设备备份 可用"
                                 << "#34e08a";
    }
    void statusCardTexts() {
        QFETCH(QString, status);
        QFETCH(bool, backup);
        QFETCH(QString, statusShown);
        QFETCH(QString, backupShown);
        QFETCH(QString, backupColour);
        set("protStatus", status);
        set("protBackupAvail", backup);
        QCOMPARE(textOf(QStringLiteral("protStatusText")), statusShown);
        QCOMPARE(textOf(QStringLiteral("backupState")), backupShown);
        QCOMPARE(colourOf(QStringLiteral("backupState")), QColor(backupColour));
    }

    // ---- Editing ---------------------------------------------------------------------------------------

    // A finished edit replaces `vals` by a new map (one change signal), with the typed number.
    void aFinishedEditReplacesTheValues_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::newRow("over-voltage") << "ov"
                                      << "4300" << 4300;
        QTest::newRow("below zero") << "utd"
                                    << "-25" << -25;
        QTest::newRow("capacity") << "capMah"
                                  << "20000" << 20000;
    }
    void aFinishedEditReplacesTheValues() {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(int, value);
        const QVariantMap before = vals();
        // valsChanged() belongs to a property declared in QML, so no C++ member exists to point at
        // and the spy needs the string form of the signal.
        QSignalSpy changed(page(), SIGNAL(valsChanged()));
        type(key, typed);
        QCOMPARE(changed.count(), 0);  // typing alone changes nothing
        pressEnter();
        QCOMPARE(changed.count(), 1);
        // Built from the values before the edit with one key replaced, so the comparison also
        // proves that the other eleven stayed as they were.
        QMap<QString, int> expected;
        for (const QString& k : kKeys) expected.insert(k, before.value(k).toInt());
        expected.insert(key, value);
        QCOMPARE(valsAsInts(), expected);
        // The edit copies the extra keys too, and typing a number does not turn library values
        // into module values.
        QCOMPARE(vals().value(QStringLiteral("fromLib")), QVariant(true));
        QCOMPARE(field(key)->property("text").toString(), QString::number(value));
    }

    // The validator keeps text outside lo–hi out of the values; leaving the field shows the value again.
    void textOutsideTheRangeNeverBecomesAValue_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // An integer validator lets a number be typed while it has no more digits than the
        // maximum, so 9999 can stand in a field limited to 4500 without being acceptable.
        QTest::newRow("over-voltage above 4500") << "ov"
                                                 << "9999"
                                                 << "4250";
        QTest::newRow("over-voltage below 2000") << "ov"
                                                 << "150"
                                                 << "4250";
        QTest::newRow("charge over-current 0") << "occ"
                                               << "0"
                                               << "100";
        QTest::newRow("capacity below 100") << "capMah"
                                            << "50"
                                            << "0";
    }
    void textOutsideTheRangeNeverBecomesAValue() {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        const QMap<QString, int> before = valsAsInts();
        type(key, typed);
        // Shows that the text really reached the field, so that the unchanged values below are due
        // to the validator and not to lost key presses.
        QCOMPARE(field(key)->property("text").toString(), typed);
        QVERIFY(!field(key)->property("acceptableInput").toBool());
        pressEnter();
        QCOMPARE(valsAsInts(), before);
        // Return was the first way to finish the edit; leaving the field is the second. Neither
        // may store the number, and the second brings back the kept text.
        page()->forceActiveFocus();
        ui->settle(1);
        QCOMPARE(valsAsInts(), before);
        QCOMPARE(field(key)->property("text").toString(), kept);
    }

    // ---- Actions ---------------------------------------------------------------------------------------

    // "写入配置" sends the values as shown, the three extra keys included; an edit still in its field
    // counts, text the validator refuses does not.
    void writeSendsTheValuesAsShown_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enter");
        QTest::addColumn<int>("sentOv");
        QTest::newRow("unchanged") << QString() << false << 4250;
        QTest::newRow("edited and confirmed") << "4300" << true << 4300;
        // Return is never pressed here, so the click on the button itself has to get 4310 into the
        // values before they are sent.
        QTest::newRow("edited, not confirmed") << "4310" << false << 4310;
        QTest::newRow("refused text") << "99" << false << 4250;
    }
    void writeSendsTheValuesAsShown() {
        QFETCH(QString, typed);
        QFETCH(bool, enter);
        QFETCH(int, sentOv);
        if (!typed.isEmpty()) type(QStringLiteral("ov"), typed);
        if (enter) pressEnter();
        QVERIFY(ui->click(named(QStringLiteral("protWrite"))));
        // The whole list is compared, so a second write or any other command set off by the click
        // fails too.
        QCOMPARE(model->calls, QStringList{"writeProt()"});
        const QVariantMap sent = model->protWritten;
        QCOMPARE(sent.value(QStringLiteral("ov")).toInt(), sentOv);
        // For the refused text this also means that the field is back at 4250 by the time of the
        // write, since the sent value and the shown text must agree.
        for (const QString& key : kKeys)
            QCOMPARE(sent.value(key).toString(), field(key)->property("text").toString());
        QCOMPARE(sent.value(QStringLiteral("fromLib")), QVariant(true));
        // Checked separately because value() of a missing key also converts to 0 and would pass
        // the next line.
        QVERIFY(sent.contains(QStringLiteral("source")));
        QCOMPARE(sent.value(QStringLiteral("source")).toInt(), 0);
        QCOMPARE(sent.value(QStringLiteral("backupAvail")), QVariant(false));
        // Twelve thresholds plus `fromLib`, `source` and `backupAvail` make 15; any further key in
        // the map fails here.
        QCOMPARE(sent.size(), kKeys.size() + 3);
    }

    // While a parameter write runs the write and restore buttons wait: a double click writes once.
    void writeButtonsWaitWhileAWriteRuns() {
        set("writing", true);
        QVERIFY(!named(QStringLiteral("protWrite"))->isEnabled());
        QVERIFY(!named(QStringLiteral("protRestore"))->isEnabled());
        QVERIFY(named(QStringLiteral("protRead"))->isEnabled());
        // click() is expected to succeed on the disabled buttons as well; the closed confirmation
        // and the empty call list are what show that nothing happened.
        QVERIFY(ui->click(named(QStringLiteral("protWrite"))));
        QVERIFY(ui->click(named(QStringLiteral("protRestore"))));
        QVERIFY(!page()->property("confirmOpen").toBool());
        QVERIFY(model->calls.isEmpty());
        set("writing", false);
        // The same click now writes once, so it was the running write that held it back before.
        // init() does not reset `writing`, which is why this test switches it off itself.
        QVERIFY(ui->click(named(QStringLiteral("protWrite"))));
        QCOMPARE(model->calls, QStringList{"writeProt()"});
    }

    void readAsksTheModule() {
        QVERIFY(ui->click(named(QStringLiteral("protRead"))));
        QCOMPARE(model->calls, QStringList{"readProt()"});
    }

    void restoreAsksFirst() {
        QVERIFY(!shown(QStringLiteral("restoreLayer")));
        QVERIFY(ui->click(named(QStringLiteral("protRestore"))));
        QVERIFY(page()->property("confirmOpen").toBool());
        QVERIFY(shown(QStringLiteral("restoreDialog")));
        QVERIFY(model->calls.isEmpty());

        // The layer takes every click meant for the page below it.
        QVERIFY(ui->click(named(QStringLiteral("protWrite"))));
        // Had this click come through, the page would have been left; the visibility check below
        // would notice. The confirmation must also stay open after both clicks.
        QVERIFY(ui->click(named(QStringLiteral("safetyBack"))));
        QVERIFY(model->calls.isEmpty());
        QVERIFY(page()->isVisible());
        QVERIFY(page()->property("confirmOpen").toBool());

        QVERIFY(ui->click(named(QStringLiteral("restoreCancel"))));
        QVERIFY(!page()->property("confirmOpen").toBool());
        QVERIFY(!shown(QStringLiteral("restoreLayer")));
        QVERIFY(model->calls.isEmpty());

        // Opened a second time after the cancel, to show that cancelling does not block a later
        // restore. Only the confirm button may add a call to the list.
        QVERIFY(ui->click(named(QStringLiteral("protRestore"))));
        QVERIFY(ui->click(named(QStringLiteral("restoreConfirm"))));
        QVERIFY(!page()->property("confirmOpen").toBool());
        QCOMPARE(model->calls, QStringList{"restoreProt()"});
    }

    void restoreNoteOnlyWithoutABackup_data() {
        QTest::addColumn<bool>("backup");
        QTest::addColumn<QString>("text");
        const QString base =
            QStringLiteral("将发 0x25 让设备回放闪存中的上一版参数并重启，期间数据会短暂中断。");
        QTest::newRow("backup") << true << base;
        QTest::newRow("no backup") << false
                                   << base + QStringLiteral(
                                                 "\n\n注意：设备未回报备份可用标志，可能回「不支持」。");
    }
    void restoreNoteOnlyWithoutABackup() {
        QFETCH(bool, backup);
        QFETCH(QString, text);
        set("protBackupAvail", backup);
        QVERIFY(ui->click(named(QStringLiteral("protRestore"))));
        QCOMPARE(textOf(QStringLiteral("restoreText")), text);
        // The text's rectangle is mapped into the dialog's coordinates, so its bottom edge can be
        // compared directly with the dialog's height. The row without a backup has the longer text
        // and is the harder case.
        QQuickItem* dialog = named(QStringLiteral("restoreDialog"));
        QQuickItem* note = named(QStringLiteral("restoreText"));
        // The dialog grows with its text: nothing hangs out of it.
        QVERIFY(note->mapRectToItem(dialog, QRectF(0, 0, note->width(), note->height())).bottom() <=
                dialog->height());
        QVERIFY(ui->click(named(QStringLiteral("restoreCancel"))));
    }

    // ---- Layout ----------------------------------------------------------------------------------------

    // Two columns on a narrow window; four on a wide one, where each row holds one kind of threshold.
    void gridColumnsFollowTheWidth_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("columns");
        QTest::newRow("430x800") << QSize(430, 800) << 2;
        QTest::newRow("360x480") << QSize(360, 480) << 2;
        QTest::newRow("1440x780") << QSize(1440, 780) << 4;
        QTest::newRow("1920x1040") << QSize(1920, 1040) << 4;
    }
    void gridColumnsFollowTheWidth() {
        QFETCH(QSize, window);
        QFETCH(int, columns);
        ui->resize(window.width(), window.height());
        QVERIFY(ui->showPage(kSafetyPage));
        QQuickItem* grid = named(QStringLiteral("protGrid"));
        for (int i = 0; i < kKeys.size(); ++i) {
            QQuickItem* cell = named(QStringLiteral("protCell_") + kKeys[i]);
            // `i - i % columns` is the index of the first cell in the row. For i = 6 and four
            // columns it is 4, so `utc` is compared with `otc`; with two columns it is 6, the cell
            // itself.
            QQuickItem* first = named(QStringLiteral("protCell_") + kKeys[i - i % columns]);
            QCOMPARE(cell->y(), first->y());
            if (i % columns) QVERIFY(cell->x() > first->x());
            // Half a pixel is allowed for column widths that are not whole numbers.
            QVERIFY(cell->x() + cell->width() <= grid->width() + 0.5);
            QVERIFY2(!named(QStringLiteral("protLabel_") + kKeys[i])->property("truncated").toBool(),
                     qPrintable(kKeys[i]));
        }
        // The scroll bar, shown while rows are out of sight, lies beside the fields, not over them.
        QQuickItem* area = named(QStringLiteral("protGridArea"));
        QCOMPARE(area->property("overflows").toBool(), grid->height() > area->height());
        // At least 10 pixels beside the grid stay free for the bar whenever the rows do not fit.
        if (area->property("overflows").toBool()) QVERIFY(grid->width() <= area->width() - 10);
        // The bar is found by its C++ class name among the direct children of the area, so it has
        // to remain a direct child for this check to find it.
        QQuickItem* bar = nullptr;
        for (QQuickItem* child : area->childItems())
            if (child->inherits("QQuickScrollBar")) bar = child;
        QVERIFY(bar);
        QCOMPARE(bar->isVisible(), area->property("overflows").toBool());
        // The buttons stay on the page.
        for (const char* button : {"protRead", "protWrite", "protRestore"}) {
            QQuickItem* item = named(QString::fromLatin1(button));
            // Mapped to the page because a button's own x and y are relative to its parent item,
            // which need not be the page.
            const QRectF box = item->mapRectToItem(page(), QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(box.right() <= page()->width() && box.bottom() <= page()->height(), button);
        }
    }
};

QTEST_MAIN(TstSafetyPage)
#include "tst_safetypage.moc"
