// SPDX-License-Identifier: MIT
// The desktop's file dialogs in the window, with the real model: where each one opens and what it
// suggests, and that the file chosen in it is where the export writes, the profile that is saved or
// loaded, and the capture that is replayed.
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "../model/ModelTestSupport.h"
#include "PackProfile.h"
#include "ScriptedLink.h"
#include "UiFixture.h"
#include "bmsframe.h"
#include <sys/stat.h>

namespace {

constexpr int kSettingsPage = 4;
const BmsFrame::ProtParams kModuleThresholds{3650, 3550, 2500, 2800, 50, 65, 0, -20, 3600, 100, 200, 1000};

QString localPathOf(const QObject* dialog, const char* property) {
    return dialog->property(property).toUrl().toLocalFile();
}

}  // namespace

class TstFileDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<UiFixture> ui;
    QPointer<ScriptedLink> link;
    QTemporaryDir elsewhere;

    BmsModel& model() { return ui->model(); }
    QQuickItem* named(const QString& name) const { return ui->item(name); }
    QQuickItem* in(const QString& parent, const QString& name) const {
        return UiFixture::childNamed(ui->item(parent), name);
    }
    QObject* dialog(const QString& name) const { return ui->find(name); }
    static bool isOpen(const QObject* dialog) { return dialog && dialog->property("visible").toBool(); }

    // The Qt Quick dialog the platform shows for an open FileDialog here (offscreen has no dialog of
    // its own), or null.
    QObject* shownImplementation() const {
        const QList<QObject*> all = ui->window()->findChildren<QObject*>();
        for (QObject* o : all)
            if (o->inherits("QQuickFileDialogImpl") && o->property("visible").toBool()) return o;
        return nullptr;
    }
    // The user goes to the folder of `path` in the open dialog, names or picks its file and confirms.
    bool choose(QObject* dialog, const QString& path) {
        QObject* impl = shownImplementation();
        if (!isOpen(dialog) || !impl) return false;
        const QFileInfo file(path);
        impl->setProperty("currentFolder", QUrl::fromLocalFile(file.absolutePath()));
        ui->settle(1);
        auto* nameField = impl->findChild<QQuickItem*>(QStringLiteral("fileNameTextField"));
        if (nameField && nameField->isVisible()) {
            if (!ui->typeInto(nameField, file.fileName())) return false;
        } else
            impl->setProperty("selectedFile", QUrl::fromLocalFile(path));
        ui->settle(1);
        const bool accepted = QMetaObject::invokeMethod(impl, "accept");
        ui->settle(1);
        return accepted && !isOpen(dialog);
    }
    bool cancel(QObject* dialog) {
        QObject* impl = shownImplementation();
        const bool rejected = impl && QMetaObject::invokeMethod(impl, "reject");
        ui->settle(1);
        return rejected && !isOpen(dialog);
    }

    void feedModule() {
        const QByteArray pack("\x01\x03\x03\xe8\x10\x01\x10\x00", 8);  // configured, LFP, 100.0 Ah, 16S1P
        model().session()->dispatchFrame(BmsFrame::build(BmsFrame::Cmd::PackReport, pack), true);
        QByteArray prot;
        prot.append(char(0)).append(char(0)).append(BmsFrame::encodeProtBlock(kModuleThresholds));
        model().session()->dispatchFrame(BmsFrame::build(BmsFrame::Cmd::ProtQuery, prot), true);
        ui->settle(1);
    }

private slots:
    void initTestCase() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        QVERIFY(elsewhere.isValid());
        ModelTest::clearStore();
        ModelTest::prepareEmptyRecordFile();
        QDir(BmsModel::paramProfileFolder()).removeRecursively();
        QDir(BmsModel::captureFolder()).removeRecursively();
        ui = std::make_unique<UiFixture>();
        QVERIFY2(ui->loaded(), "main.qml did not load");
        ui->resize(1440, 780);
        // A module on a scripted serial port that has sent one live record into the record file, and its
        // pack and threshold reports.
        upOnScriptedSerial(model(), link);
        link->deliverFrame(ModelTest::fullLiveFrame());
        auto* recordTimer = model().findChild<QTimer*>(QStringLiteral("recordTimer"));
        QVERIFY(recordTimer);
        QVERIFY(QMetaObject::invokeMethod(recordTimer, "timeout"));
        QVERIFY(model().records()->recordCount() > 0);
        feedModule();
        QVERIFY(ui->showPage(kSettingsPage));
    }
    void cleanupTestCase() { ui.reset(); }

    // "导出 CSV" asks where, suggesting today's export name in the documents folder, and writes there.
    void exportWritesWhereTheDialogSays() {
        QObject* exportDialog = dialog(QStringLiteral("exportDialog"));
        QVERIFY(exportDialog);
        QVERIFY(ui->click(named(QStringLiteral("storageExport"))));
        QVERIFY(isOpen(exportDialog));
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(localPathOf(exportDialog, "currentFolder"), documents);
        const QString suggested = localPathOf(exportDialog, "selectedFile");
        QCOMPARE(QFileInfo(suggested).absolutePath(), documents);
        QVERIFY2(QFileInfo(suggested).fileName().startsWith(
                     QStringLiteral("KestrelonBMS_cells_") +
                     QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))),
                 qPrintable(suggested));
        // Cancelled: nothing written, the last outcome stays.
        const QString infoBefore = model().records()->exportInfo();
        QVERIFY(cancel(exportDialog));
        QCOMPARE(model().records()->exportInfo(), infoBefore);
        QVERIFY(!QFile::exists(suggested));

        const QString chosen = elsewhere.filePath(QStringLiteral("pack-a/cells.csv"));
        QVERIFY(QDir().mkpath(QFileInfo(chosen).absolutePath()));
        QVERIFY(ui->click(named(QStringLiteral("storageExport"))));
        QVERIFY(choose(exportDialog, chosen));
        QFile written(chosen);
        QVERIFY2(written.open(QIODevice::ReadOnly), qPrintable(model().records()->exportInfo()));
        QVERIFY(written.readLine().startsWith("\xEF\xBB\xBF"));
        QVERIFY(written.readLine().size() > 10);  // one record
        QVERIFY2(model().records()->exportInfo().endsWith(chosen),
                 qPrintable(model().records()->exportInfo()));
        QCOMPARE(ui->text(QStringLiteral("storageExportInfo")), model().records()->exportInfo());
        QVERIFY(!QFile::exists(suggested));
    }

    // What a dialog may point at besides a plain file: refused at once, never opened (a named pipe would
    // hold the window until something read it).
    void exportRefusesWhatIsNoPlainFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("folder") << "dir";
        QTest::newRow("empty") << "";
    }
    void exportRefusesWhatIsNoPlainFile() {
        QFETCH(QString, kind);
        QString path;
        if (kind == QLatin1String("fifo")) {
            path = elsewhere.filePath(QStringLiteral("pipe.csv"));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("dir")) {
            path = elsewhere.filePath(QStringLiteral("folder.csv"));
            QVERIFY(QDir().mkpath(path));
        }
        QVERIFY(model().records()->exportCsvTo(path).isEmpty());
        QVERIFY2(model().records()->exportInfo().startsWith(QStringLiteral("写入失败")),
                 qPrintable(model().records()->exportInfo()));
    }

    // Profiles: saved to and loaded from any place, the dialogs starting in the profile folder.
    void profilePathsReachTheModel() {
        const QString panel = QStringLiteral("packProfilePanel");
        // The pack card's panel (the safety page has one of its own); its dialogs are no items.
        QObject* saveDialog = named(panel)->findChild<QObject*>(QStringLiteral("profileSaveDialog"));
        QObject* openDialog = named(panel)->findChild<QObject*>(QStringLiteral("profileOpenDialog"));
        QVERIFY(saveDialog && openDialog);

        QVERIFY(ui->click(in(panel, QStringLiteral("profileSaveAs"))));
        QVERIFY(isOpen(saveDialog));
        QCOMPARE(QDir::cleanPath(localPathOf(saveDialog, "currentFolder")),
                 QDir::cleanPath(BmsModel::paramProfileFolder()));
        const QString chosen = elsewhere.filePath(QStringLiteral("pack-c.json"));
        QVERIFY(choose(saveDialog, chosen));
        QVERIFY2(QFile::exists(chosen), qPrintable(model().profiles()->paramProfileStatus()));
        QFile saved(chosen);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QString refusal;
        const std::optional<PackProfile> profile = PackProfile::fromJson(saved.readAll(), &refusal);
        QVERIFY2(profile.has_value(), qPrintable(refusal));
        QCOMPARE(profile->pack.series, 16);

        QVERIFY(ui->click(in(panel, QStringLiteral("profileOpen"))));
        QVERIFY(isOpen(openDialog));
        QCOMPARE(QDir::cleanPath(localPathOf(openDialog, "currentFolder")),
                 QDir::cleanPath(BmsModel::paramProfileFolder()));
        QVERIFY(choose(openDialog, chosen));
        QVERIFY2(model().profiles()->paramProfilePending(),
                 qPrintable(model().profiles()->paramProfileStatus()));
        model().profiles()->cancelParamProfile();
        ui->settle(1);
    }

    // A capture chosen in the dialog is replayed at once: one of our own by its name (the list then shows
    // it), any other by its path.
    void captureChosenIsReplayed() {
        QVERIFY(QDir().mkpath(BmsModel::captureFolder()));
        const QString own =
            BmsModel::captureFolder() + QStringLiteral("/capture-20260601-090000-serial.kbcap");
        const QString other = elsewhere.filePath(QStringLiteral("from-the-field.kbcap"));
        for (const QString& path : {own, other}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        model().link()->setSrcMode(QStringLiteral("replay"));
        ui->settle(2);
        QObject* replayDialog = dialog(QStringLiteral("replayDialog"));
        QVERIFY(replayDialog);
        QVERIFY(ui->click(named(QStringLiteral("replayBrowse"))));
        QVERIFY(isOpen(replayDialog));
        QCOMPARE(QDir::cleanPath(localPathOf(replayDialog, "currentFolder")),
                 QDir::cleanPath(BmsModel::captureFolder()));
        QVERIFY(choose(replayDialog, other));
        QCOMPARE(model().capture()->replayFile(), other);
        QCOMPARE(model().link()->srcMode(), QStringLiteral("replay"));

        QVERIFY(ui->click(named(QStringLiteral("replayBrowse"))));
        QVERIFY(choose(replayDialog, own));
        QCOMPARE(model().capture()->replayFile(), QFileInfo(own).fileName());
        ui->settle(1);
        QCOMPARE(named(QStringLiteral("replayCombo"))->property("currentText").toString(),
                 QFileInfo(own).fileName());
    }
};

QTEST_MAIN(TstFileDialogs)
#include "tst_filedialogs.moc"
