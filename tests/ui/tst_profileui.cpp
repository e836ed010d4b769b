// SPDX-License-Identifier: MIT
// Parameter profiles in the window, driven through the real controls with the real model: loading one
// from the pack card or the safety page, the confirmation with its differences, cancelling, confirming,
// a refused file and saving.
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "../model/ModelTestSupport.h"
#include "PackProfile.h"
#include "ScriptedLink.h"
#include "UiFixture.h"
#include "bmsframe.h"

namespace {

constexpr int kSettingsPage = 4;
constexpr int kSafetyPage = 5;

// What the fed module reports: 16S1P LFP at 100 Ah with its library thresholds.
const BmsFrame::ProtParams kModuleThresholds{3650, 3550, 2500, 2800, 50, 65, 0, -20, 3600, 100, 200, 1000};

// A profile for another pack: 14S2P NMC at 52 Ah; three thresholds differ besides the capacity.
PackProfile otherPack() {
    PackProfile p;
    p.chemistryLabel = QStringLiteral("B-3.6V三元锂");
    p.firmware = QStringLiteral("协议 0x0201");
    p.savedAt = QDateTime::fromString(QStringLiteral("2026-12-01T08:30:00Z"), Qt::ISODate);
    p.pack = {2, 52000, 14, 2};
    BmsFrame::ProtParams t = kModuleThresholds;
    t.ovMv = 3700;
    t.ovRecoverMv = 3600;
    t.chgOverCurrentA = 80;
    t.capDeciAh = 520;
    p.setProtection(t);
    return p;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace

class TstProfileUi : public QObject {
    Q_OBJECT

    std::unique_ptr<UiFixture> ui;
    QList<QByteArray> sent;
    QPointer<ScriptedLink> link;

    BmsModel& model() { return ui->model(); }
    QQuickItem* named(const QString& name) const { return ui->item(name); }
    QQuickItem* in(const QString& parent, const QString& name) const {
        return UiFixture::childNamed(ui->item(parent), name);
    }
    bool dialogShown() const {
        QQuickItem* layer = named(QStringLiteral("profileLayer"));
        return layer && layer->isVisible();
    }
    int sentCount(int cmd) const {
        int n = 0;
        for (const QByteArray& f : sent) n += f.size() > 3 && static_cast<uchar>(f[3]) == cmd;
        return n;
    }

    // The module's pack and threshold reports, through the model's own frame path.
    void feedModule() {
        const QByteArray pack("\x01\x03\x03\xe8\x10\x01\x10\x00", 8);  // configured, LFP, 100.0 Ah, 16S1P
        model().session()->dispatchFrame(BmsFrame::build(BmsFrame::Cmd::PackReport, pack), true);
        QByteArray prot;
        prot.append(char(0)).append(char(0)).append(BmsFrame::encodeProtBlock(kModuleThresholds));
        model().session()->dispatchFrame(BmsFrame::build(BmsFrame::Cmd::ProtQuery, prot), true);
        ui->settle(1);
    }

    // Picks `file` in a panel's list and presses "载入".
    bool loadFrom(const QString& panel, const QString& file) {
        QQuickItem* combo = in(panel, QStringLiteral("profileCombo"));
        const int index = combo->property("model").toStringList().indexOf(file);
        if (index < 0) return false;
        combo->setProperty("currentIndex", index);
        ui->settle(1);
        return ui->click(in(panel, QStringLiteral("profileLoad")));
    }
    QStringList diffRows() const {
        QStringList rows;
        for (QQuickItem* row : named(QStringLiteral("profileDiffColumn"))->childItems()) {
            if (!row->objectName().startsWith(QStringLiteral("profileDiff_"))) continue;
            rows << UiFixture::textsBelow(row).join(QStringLiteral(" | "));
        }
        return rows;
    }

private slots:
    void initTestCase() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        ModelTest::prepareEmptyRecordFile();
        QDir(BmsModel::paramProfileFolder()).removeRecursively();
        const QString folder = BmsModel::paramProfileFolder() + QLatin1Char('/');
        QVERIFY(writeFile(folder + QStringLiteral("other.json"), otherPack().toJson()));
        QVERIFY(writeFile(folder + QStringLiteral("bad.json"),
                          otherPack().toJson().replace("\"series\": 14", "\"series\": 17")));
        ui = std::make_unique<UiFixture>();
        QVERIFY2(ui->loaded(), "main.qml did not load");
        ui->resize(1440, 780);
        // A serial source on a scripted port that takes every frame: the reports are fed by hand and the
        // frames the window sends are seen here.
        model().session()->setLinkFactory(scriptedLinks(link));
        model().link()->setSerialPort(QStringLiteral("/dev/ttyKBMS"));
        model().link()->setSrcMode(QStringLiteral("serial"));
        model().session()->setFrameObserver([this](const QByteArray& f) { sent.append(f); });
        // No module answers here: a write gives up after this long rather than after a BLE restart's.
        model().profiles()->setParamProfileStageLimit(4000);
        model().session()->setWriteAnswerLimit(4000);
        QVERIFY(ui->showPage(kSettingsPage));
    }
    void init() {
        if (model().profiles()->paramProfilePending() && !model().profiles()->paramProfileApplying())
            model().profiles()->cancelParamProfile();
        feedModule();
        sent.clear();
    }
    void cleanupTestCase() { ui.reset(); }

    // Loading lists every differing setting as module → profile and shows the profile in both forms;
    // cancelling sends nothing and gives the forms back the module's values.
    void loadShowsDifferencesAndCancelRestores() {
        QVERIFY(!dialogShown());
        QVERIFY(loadFrom(QStringLiteral("packProfilePanel"), QStringLiteral("other.json")));
        QVERIFY(dialogShown());
        QCOMPARE(diffRows(), (QStringList{
                                 "化学类型 | C-3.2V磷酸铁锂  →  B-3.6V三元锂",
                                 "电芯组容量 | 100000 mAh  →  52000 mAh",
                                 "串数 | 16  →  14",
                                 "并数 | 1  →  2",
                                 "过充保护 OV | 3650 mV  →  3700 mV",
                                 "过充恢复 | 3550 mV  →  3600 mV",
                                 "充电过流保护 | 100 A  →  80 A",
                                 "容量 | 100000 mAh  →  52000 mAh",
                             }));
        QCOMPARE(ui->text(QStringLiteral("profileConfirm")), QStringLiteral("确认写入（8 项）"));
        QVERIFY(ui->text(QStringLiteral("profileInfo")).startsWith(QStringLiteral("other.json · 保存于 ")));
        QCOMPARE(ui->text(QStringLiteral("capField")), QStringLiteral("52000"));
        QCOMPARE(ui->text(QStringLiteral("seriesField")), QStringLiteral("14"));
        QCOMPARE(named(QStringLiteral("chemCombo"))->property("currentIndex").toInt(), 1);
        QCOMPARE(named(QStringLiteral("safetyPage"))->property("vals").toMap().value("ov").toInt(), 3700);

        // A report of the module while the confirmation is up changes neither the forms nor the list.
        feedModule();
        QCOMPARE(ui->text(QStringLiteral("capField")), QStringLiteral("52000"));
        QCOMPARE(diffRows().size(), 8);

        QVERIFY(ui->click(named(QStringLiteral("profileCancel"))));
        QVERIFY(!dialogShown());
        QCOMPARE(ui->text(QStringLiteral("capField")), QStringLiteral("100000"));
        QCOMPARE(ui->text(QStringLiteral("seriesField")), QStringLiteral("16"));
        QCOMPARE(named(QStringLiteral("safetyPage"))->property("vals").toMap().value("ov").toInt(), 3650);
        QCOMPARE(sentCount(BmsFrame::Cmd::PackWrite) + sentCount(BmsFrame::Cmd::ProtWrite), 0);
        QCOMPARE(ui->text(QStringLiteral("profileStatus")), QStringLiteral("已取消写入配置文件 other.json"));
    }

    // Confirming sends the pack configuration first, with the profile's values; the dialog stays up,
    // its buttons disabled, until the write has come to an end.
    void confirmWritesThePackFirst() {
        QVERIFY(loadFrom(QStringLiteral("packProfilePanel"), QStringLiteral("other.json")));
        QVERIFY(ui->click(named(QStringLiteral("profileConfirm"))));
        QVERIFY(model().profiles()->paramProfileApplying());
        QCOMPARE(sentCount(BmsFrame::Cmd::PackWrite), 1);
        QCOMPARE(sent.constFirst(), BmsFrame::packWrite(2, 52000, 14, 2));
        QCOMPARE(sentCount(BmsFrame::Cmd::ProtWrite), 0);  // only after the pack's read-back
        QVERIFY(dialogShown());
        QVERIFY(!named(QStringLiteral("profileConfirm"))->isEnabled());
        QVERIFY(!named(QStringLiteral("profileCancel"))->isEnabled());
        QVERIFY(named(QStringLiteral("profileProgress"))->isVisible());
        // No module answers here: the write ends without its read-back and says so.
        QTRY_VERIFY_WITH_TIMEOUT(!model().profiles()->paramProfileApplying(), 30000);
        QVERIFY(!dialogShown());
        QVERIFY2(ui->text(QStringLiteral("profileStatus")).startsWith(QStringLiteral("配置文件写入")),
                 qPrintable(ui->text(QStringLiteral("profileStatus"))));
        QCOMPARE(in(QStringLiteral("packProfilePanel"), QStringLiteral("profileStatus"))
                     ->property("color")
                     .value<QColor>(),
                 QColor(QStringLiteral("#ffb547")));
        QCOMPARE(sentCount(BmsFrame::Cmd::ProtWrite), 0);
    }

    // A refused file opens nothing and the panel names the field.
    void refusedFileNamesTheField() {
        QVERIFY(loadFrom(QStringLiteral("packProfilePanel"), QStringLiteral("bad.json")));
        QVERIFY(!dialogShown());
        QCOMPARE(in(QStringLiteral("packProfilePanel"), QStringLiteral("profileStatus"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("未载入 bad.json：配置文件字段 串数 超出范围：17，须在 1–16"));
        QCOMPARE(ui->text(QStringLiteral("capField")), QStringLiteral("100000"));
    }

    // Saving from the panel writes the module's values under the typed name, and the list offers it.
    void saveFromThePanel() {
        QQuickItem* name = in(QStringLiteral("packProfilePanel"), QStringLiteral("profileName"));
        QVERIFY(ui->typeInto(name, QStringLiteral("pack-b")));
        QVERIFY(ui->click(in(QStringLiteral("packProfilePanel"), QStringLiteral("profileSave"))));
        const QString path = BmsModel::paramProfileFolder() + QStringLiteral("/pack-b.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::optional<PackProfile> saved = PackProfile::fromJson(file.readAll(), nullptr);
        QVERIFY(saved);
        QCOMPARE(saved->pack.series, 16);
        QCOMPARE(saved->protectionMap().value("ov").toInt(), 3650);
        QCOMPARE(name->property("text").toString(), QString());
        QVERIFY(in(QStringLiteral("packProfilePanel"), QStringLiteral("profileCombo"))
                    ->property("model")
                    .toStringList()
                    .contains(QStringLiteral("pack-b.json")));
        QCOMPARE(in(QStringLiteral("packProfilePanel"), QStringLiteral("profileStatus"))
                     ->property("color")
                     .value<QColor>(),
                 QColor(QStringLiteral("#34e08a")));
    }

    // On the safety page the panel opens over the form; loading closes it for the confirmation, which
    // fits a narrow window with its buttons in reach.
    void fromTheSafetyPageOnANarrowWindow() {
        ui->resize(430, 800);
        QVERIFY(ui->showPage(kSafetyPage));
        QVERIFY(!named(QStringLiteral("profilePanelLayer"))->isVisible());
        QVERIFY(ui->click(named(QStringLiteral("protProfile"))));
        QVERIFY(named(QStringLiteral("profilePanelLayer"))->isVisible());
        QVERIFY(loadFrom(QStringLiteral("safetyProfilePanel"), QStringLiteral("other.json")));
        QVERIFY(!named(QStringLiteral("profilePanelLayer"))->isVisible());
        QVERIFY(dialogShown());
        QCOMPARE(ui->text(QStringLiteral("valueOrigin")), QStringLiteral("配置文件的值（待确认写入）"));
        QCOMPARE(
            in(QStringLiteral("safetyPage"), QStringLiteral("protField_ov"))->property("text").toString(),
            QStringLiteral("3700"));
        QQuickItem* dialog = named(QStringLiteral("profileDialog"));
        QQuickItem* confirm = named(QStringLiteral("profileConfirm"));
        const QRectF inWindow = confirm->mapRectToScene(QRectF(0, 0, confirm->width(), confirm->height()));
        QVERIFY(QRectF(0, 0, 430, 800).contains(inWindow));
        QVERIFY(dialog->height() <= named(QStringLiteral("profileLayer"))->height());
        QVERIFY(ui->click(named(QStringLiteral("profileCancel"))));
        QVERIFY(!dialogShown());
        ui->resize(1440, 780);
        QVERIFY(ui->showPage(kSettingsPage));
    }
};

QTEST_MAIN(TstProfileUi)
#include "tst_profileui.moc"
