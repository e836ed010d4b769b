// SPDX-License-Identifier: MIT
// The record store inside the model: start-up and its events, the record timer, what a record holds,
// the cell chart series and the CSV export with its directory choice and texts.
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <memory>

#include "CellCsvExport.h"
#include "CellRecordTestSupport.h"
#include "ModelTestSupport.h"
#include "ScriptedLink.h"
#include <sys/resource.h>

using CellRecordTest::fireRecordTimer;
using CellRecordTest::makeRecord;
using CellRecordTest::modelRecordPath;
using CellRecordTest::readAll;
using CellRecordTest::writeAll;

namespace {

// Runs a BmsModel against record files written into a scratch home directory and checks the
// model's events, signals, chart series and CSV files, as well as the bytes on disk. A typical
// test puts a file in place, constructs the model so that it loads the file, brings up a scripted
// module link, feeds a sample with applyLive() and fires the record timer by hand. The order
// matters, because the file is read during construction and a record needs both a module source
// and a fresh sample. The tests share one manual clock and one link pointer, and init() resets the
// clock and the directories before each test.
constexpr int kCap = CellRecordRing::kCapacity;

// Tests compare this text verbatim, and the 65535 in it is typed out rather than built from kCap,
// so a change of capacity has to be made here too.
const QString kInitEvent = QStringLiteral("本地记录：已初始化存储（上限 65535 条 / 10 MB）");

// cleanPath() drops a trailing slash, so that home() + "/" is a usable prefix for the containment
// checks.
QString home() { return QDir::cleanPath(QString::fromLocal8Bit(qgetenv("HOME"))); }

QStringList titles(const BmsModel& model) {
    QStringList out;
    for (const QVariant& e : model.eventLog()->events())
        out << e.toMap().value(QStringLiteral("title")).toString();
    return out;
}

// The record in `slot` of the model's file.
CellRecord fileRecord(int slot) {
    // The file is read again on each call, so the result shows what has reached the disk, not what
    // the model holds in memory.
    const QByteArray file = readAll(modelRecordPath());
    // Slots are physical positions, not ages: with a 64-byte header and 160-byte records, slot 1
    // starts at byte 224 and needs a file of at least 384 bytes.
    const qsizetype at = CellRecordRing::kHeaderSize + qsizetype(slot) * CellRecordRing::kRecordSize;
    // A file too short for the slot gives a default record, so a missing record shows up as a
    // failed comparison instead of a read past the buffer.
    if (file.size() < at + CellRecordRing::kRecordSize) return {};
    return CellRecord::decode(reinterpret_cast<const uchar*>(file.constData()) + at);
}

QByteArray fileHeader() { return readAll(modelRecordPath()).left(CellRecordRing::kHeaderSize); }

// Only the cell voltages differ from the quiet base record; the number of entries is what the
// model takes as its cell count.
BmsFrame::Live liveWithCells(QList<double> cells) {
    BmsFrame::Live lv = ModelTest::quietRecord();
    lv.cells = std::move(cells);
    return lv;
}

QString downloadDir() { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); }
QString documentsDir() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

// Removes a directory or a file standing in for it.
void removePath(const QString& path) {
    // A directory needs a recursive removal, while a plain file left by the fallback tests needs
    // QFile::remove(). For a path that does not exist the remove just fails, and that result is
    // ignored on purpose, since init() calls this before anything was created.
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

}  // namespace

class TstCellRecordModel : public QObject {
    Q_OBJECT

private:
    // Models get a pointer to this clock, so it has to outlive them; they are locals of the test
    // functions, while the clock lives as long as the test object.
    ManualClock m_clock{ModelTest::startMs()};
    // The record file keeps only a real module's samples: the suites below record from a scripted one.
    QPointer<ScriptedLink> m_link;
    void onAModule(BmsModel& model) { upOnScriptedSerial(model, m_link); }

    // The record file is opened during construction, so whatever a test wants loaded must be on
    // disk before this call.
    std::unique_ptr<BmsModel> start() {
        return std::make_unique<BmsModel>(&m_clock, ModelTest::steadyUniform());
    }

    // A model started on a file holding `count` records of makeRecord(1 …) ending before `head`.
    std::unique_ptr<BmsModel> startWith(int head, int count) {
        // The file is written first, then loaded by start(), and only then does the module link
        // come up. A failed write returns null, which is why callers check the model before using
        // it.
        QDir().mkpath(CellRecordTest::modelRecordDir());
        if (!writeAll(modelRecordPath(), CellRecordTest::fileWith(head, count, 1))) return nullptr;
        auto model = start();
        onAModule(*model);
        return model;
    }

private slots:
    // QtTest runs no test function once initTestCase() has failed, so the recursive removals in
    // init() are not reached when a path points outside the scratch home.
    void initTestCase() {
        // Everything below writes files under the home directory; it must be the scratch one.
        QVERIFY2(ModelTest::storeIsInScratchHome(), "HOME is not the test's own scratch home");
        // The slash at the end of the prefix matters: it rejects the home directory itself, which
        // a recursive removal would wipe, and also a sibling whose name merely begins the same
        // way.
        QVERIFY(QDir::cleanPath(modelRecordPath()).startsWith(home() + "/"));
        QVERIFY(QDir::cleanPath(downloadDir()).startsWith(home() + "/"));
        QVERIFY(QDir::cleanPath(documentsDir()).startsWith(home() + "/"));
    }

    // Runs before every test function and every data row. The clock is set back because some tests
    // advance it, and export file names and record times are taken from it.
    void init() {
        ModelTest::clearStore();
        CellRecordTest::removeModelRecordFiles();
        removePath(downloadDir());
        removePath(documentsDir());
        m_clock.setNowMs(ModelTest::startMs());
    }

    void cleanupTestCase() {
        removePath(downloadDir());
        removePath(documentsDir());
        CellRecordTest::removeModelRecordFiles();
    }

    // ---- Start-up --------------------------------------------------------------------------------------

    void recordFileLiesUnderHome() {
        // Constructing the model is enough to create the file; no sample or timer is needed. A new
        // store is the bare header with head 0 and count 0, with no space reserved for records.
        const auto model = start();
        QVERIFY(QFileInfo::exists(modelRecordPath()));
        // Both sides are canonical paths, so a symbolic link on the way cannot make a file outside
        // the home look as if it were inside.
        QVERIFY(
            QFileInfo(modelRecordPath()).canonicalFilePath().startsWith(QDir(home()).canonicalPath() + "/"));
        QCOMPARE(readAll(modelRecordPath()), CellRecordRing::encodeHeader(0, 0));
    }

    void recordTimerIsAChildRepeatingEvery2s() {
        const auto model = start();
        QTimer* timer = CellRecordTest::recordTimer(model.get());
        QVERIFY(timer);
        QCOMPARE(timer->parent(), model->records());
        QCOMPARE(timer->interval(), 2000);
        QVERIFY(timer->isActive());
        QVERIFY(!timer->isSingleShot());
        QCOMPARE(model->records()->recordCap(), 65535);
    }

    void startUpEvents_data() {
        QTest::addColumn<QByteArray>("file");  // "missing" for no file at all
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("recordCount");
        const QString backup = modelRecordPath() + ".bad";
        QTest::newRow("missing file") << QByteArray("missing") << QStringList{kInitEvent} << 0;
        QTest::newRow("empty file") << QByteArray() << QStringList{kInitEvent} << 0;
        // Head 5 with count 0 is deliberate: rewriting the header as a new store would give head
        // 0, so this row can tell a file that was left alone from one that was initialised again.
        QTest::newRow("valid, count 0") << CellRecordRing::encodeHeader(5, 0) << QStringList{} << 0;
        QTest::newRow("valid, 300 records")
            << CellRecordTest::fileWith(300, 300, 1)
            << QStringList{QStringLiteral("本地记录：已载入 300 条历史采样（上限 65535 条 / 10 MB）")} << 300;
        // Only the capacity is foreign here, and that is enough for the file to be refused. Its
        // three records are not loaded, the old content goes to the backup, and a new store is
        // begun.
        QTest::newRow("capacity 1000")
            << CellRecordTest::header("KBMCELL2", 160, 1000, 3, 3) + QByteArray(3 * 160, 'x')
            << QStringList{kInitEvent,
                           QStringLiteral("本地记录：存储文件头无法识别，原文件已另存为 ") + backup}
            << 0;
    }

    void startUpEvents() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, events);
        QFETCH(int, recordCount);
        if (file != "missing") {
            QDir().mkpath(CellRecordTest::modelRecordDir());
            QVERIFY(writeAll(modelRecordPath(), file));
        }
        const auto model = start();
        QCOMPARE(titles(*model), events);  // newest first
        QCOMPARE(model->records()->recordCount(), recordCount);
        QCOMPARE(ModelTest::modelProperty(*model, "recordCount").toInt(), recordCount);
        const bool keptAside = events.size() == 2;
        QCOMPARE(QFile::exists(modelRecordPath() + ".bad"), keptAside);
        if (keptAside) QCOMPARE(readAll(modelRecordPath() + ".bad"), file);
        if (recordCount > 0 || file == CellRecordRing::encodeHeader(5, 0))
            QCOMPARE(readAll(modelRecordPath()), file);  // a valid file stays as it is
        else
            QCOMPARE(readAll(modelRecordPath()), CellRecordRing::encodeHeader(0, 0));
    }

    // The unreadable file cannot be moved aside: it is left as it was, the run records in memory, and
    // the event log says so.
    void backupThatCannotBeMadeIsReported() {
        const QByteArray former =
            CellRecordTest::header("XXXXXXXX", 160, kCap, 3, 3) + QByteArray(3 * 160, 'x');
        QDir().mkpath(CellRecordTest::modelRecordDir());
        QVERIFY(writeAll(modelRecordPath(), former));
        const QString staged =
            modelRecordPath() + CellRecordRing::backupSuffix() + CellRecordRing::stagingSuffix();
        QVERIFY(QDir().mkpath(staged));
        QVERIFY(writeAll(staged + "/inside", "x"));

        const auto model = start();
        const QStringList events = titles(*model);
        QCOMPARE(events.size(), 1);
        const QString head = QStringLiteral("本地记录：存储文件头无法识别，另存原文件失败（");
        const QString tail = QStringLiteral("），原文件未改动，本次仅内存记录");
        QVERIFY2(events.first().startsWith(head) && events.first().endsWith(tail),
                 qPrintable(events.first()));
        QVERIFY(events.first().size() > head.size() + tail.size());
        QCOMPARE(model->records()->recordCount(), 0);

        onAModule(*model);
        model->session()->applyLive(liveWithCells({3.3}));
        QVERIFY(fireRecordTimer(model.get()));
        QCOMPARE(model->records()->recordCount(), 1);
        QCOMPARE(readAll(modelRecordPath()), former);
        QVERIFY(!QFile::exists(modelRecordPath() + CellRecordRing::backupSuffix()));
    }

    void unopenableFileRecordsInMemory() {
        // A directory in the file's place: it cannot be opened, whoever runs the test.
        QVERIFY(QDir().mkpath(modelRecordPath()));
        const auto model = start();
        const QStringList events = titles(*model);
        QCOMPARE(events.size(), 1);
        QVERIFY2(events.first().startsWith(QStringLiteral("本地记录：无法打开存储文件（")),
                 qPrintable(events.first()));
        QVERIFY(events.first().endsWith(QStringLiteral("），本次仅内存记录")));
        QVERIFY(events.first().size() >
                QStringLiteral("本地记录：无法打开存储文件（），本次仅内存记录").size());

        onAModule(*model);
        model->session()->applyLive(liveWithCells({3.3}));
        QVERIFY(fireRecordTimer(model.get()));
        QCOMPARE(model->records()->recordCount(), 1);
        QVERIFY(!model->records()->exportCsv().isEmpty());  // the export still works from memory
        QVERIFY(QFileInfo(modelRecordPath()).isDir());
        QDir(modelRecordPath()).removeRecursively();
    }

    // ---- Recording -------------------------------------------------------------------------------------

    void recordsOnlyWhileCellsAreKnown() {
        const auto model = start();
        onAModule(*model);
        QSignalSpy rec(model->records(), &Records::recChanged);
        ModelTest::setModelProperty(*model, "cellCount", 0);
        QVERIFY(fireRecordTimer(model.get()));
        QCOMPARE(model->records()->recordCount(), 0);
        QCOMPARE(rec.count(), 0);
        QCOMPARE(readAll(modelRecordPath()), CellRecordRing::encodeHeader(0, 0));

        ModelTest::setModelProperty(*model, "cellCount", -1);
        QVERIFY(fireRecordTimer(model.get()));
        QCOMPARE(model->records()->recordCount(), 0);

        model->session()->applyLive(liveWithCells({3.3, 3.31, 3.32}));
        QCOMPARE(model->pack()->cellCount(), 3);
        QVERIFY(fireRecordTimer(model.get()));
        QCOMPARE(model->records()->recordCount(), 1);
        QCOMPARE(rec.count(), 1);
        QCOMPARE(fileHeader(), CellRecordRing::encodeHeader(1, 1));
    }

    void recordHoldsTheLiveValues() {
        const auto model = start();
        onAModule(*model);
        model->session()->applyLive(liveWithCells({3.301, 3.302, 3.303}));
        m_clock.advanceMs(123456);
        QVERIFY(fireRecordTimer(model.get()));

        const CellRecord r = fileRecord(0);
        QCOMPARE(r.timeMs, m_clock.nowMs());
        for (int i = 0; i < 3; ++i) QCOMPARE(r.cellV[size_t(i)], float(model->pack()->cells().at(i)));
        for (int i = 3; i < 32; ++i) QCOMPARE(r.cellV[size_t(i)], 0.0f);  // unused cell slots are zero
        QCOMPARE(r.current, float(model->pack()->current()));
        QCOMPARE(r.temp, float(model->pack()->temp()));
        QCOMPARE(r.soc, float(model->pack()->soc()));
        QCOMPARE(r.soh, float(model->pack()->soh()));
        QCOMPARE(r.resistance, 0.0f);
        QCOMPARE(r.source, quint8(CellRecord::kSourceSerial));
        QVERIFY(r.current != 0 && r.temp != 0 && r.soc != 0 &&
                r.soh != 0);  // the comparisons meant something
        const QByteArray raw = readAll(modelRecordPath()).mid(64, 160);
        QCOMPARE(raw.mid(157), QByteArray(3, '\0'));
        QCOMPARE(raw.mid(152, 4), QByteArray(4, '\0'));  // resistance: all bits zero
    }

    // Each module source names itself in its records; the simulation (and anything that is no module)
    // records nothing at all.
    void recordNamesTheSource_data() {
        QTest::addColumn<QString>("srcMode");
        QTest::addColumn<int>("code");  // -1: nothing recorded
        QTest::newRow("sim") << "sim" << -1;
        QTest::newRow("serial") << "serial" << 1;
        QTest::newRow("mqtt") << "mqtt" << 2;
        QTest::newRow("ble") << "ble" << 3;
        QTest::newRow("anything else") << "demo" << -1;
    }

    void recordNamesTheSource() {
        QFETCH(QString, srcMode);
        QFETCH(int, code);
        const auto model = start();
        model->session()->setLinkFactory(scriptedLinks(m_link));
        model->link()->setSerialPort(QStringLiteral("/dev/ttyTEST"));
        if (srcMode != QLatin1String("sim")) model->link()->setSrcMode(srcMode);
        QCOMPARE(model->link()->srcMode(), srcMode);
        // The module's link comes up with its first record; the simulation takes its record directly.
        if (srcMode == QLatin1String("mqtt")) QTRY_VERIFY(m_link);
        if (code >= 0)
            m_link->deliverRecord(liveWithCells({3.3, 3.3}));
        else
            model->session()->applyLive(liveWithCells({3.3, 3.3}));
        QVERIFY(fireRecordTimer(model.get()));
        QCOMPARE(model->records()->recordCount(), code >= 0 ? 1 : 0);
        if (code >= 0) QCOMPARE(int(fileRecord(0).source), code);
    }

    void wrapsAfter65536Records() {
        // 65534 records on file, two more through the timer: 65536 in all.
        const auto model = startWith(kCap - 1, kCap - 1);
        QVERIFY(model);
        QCOMPARE(model->records()->recordCount(), kCap - 1);
        model->session()->applyLive(liveWithCells({3.3}));
        QSignalSpy rec(model->records(), &Records::recChanged);
        QVERIFY(fireRecordTimer(model.get()));
        QCOMPARE(model->records()->recordCount(), kCap);
        QCOMPARE(fileHeader(), CellRecordRing::encodeHeader(0, kCap));
        model->session()->applyLive(liveWithCells({3.3}));  // a record needs a sample since the last one
        QVERIFY(fireRecordTimer(model.get()));
        QCOMPARE(model->records()->recordCount(), kCap);
        QCOMPARE(rec.count(), 2);
        QCOMPARE(fileHeader(), CellRecordRing::encodeHeader(1, kCap));  // head 1: the oldest is slot 1
        QCOMPARE(fileRecord(1), makeRecord(2));
        QCOMPARE(fileRecord(0).cellV[0], 3.3f);
        QCOMPARE(readAll(modelRecordPath()).size(), CellRecordRing::kFullFileSize);
    }

    // ---- Cell chart series -------------------------------------------------------------------------------

    void cellSeries_data() {
        QTest::addColumn<int>("head");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("cellCount");
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("n");
        QTest::newRow("20 records, 16 cells") << 20 << 20 << 16 << 16 << 20;
        QTest::newRow("200 records: the last 150") << 200 << 200 << 3 << 3 << 150;
        QTest::newRow("cell count 0 counts as 1") << 5 << 5 << 0 << 1 << 5;
        QTest::newRow("negative cell count counts as 1") << 5 << 5 << -2 << 1 << 5;
        QTest::newRow("40 cells are cut to 32") << 5 << 5 << 40 << 32 << 5;
        // Without records there is still one list for each of the 8 cells, each of them empty.
        QTest::newRow("no records") << 0 << 0 << 8 << 8 << 0;
        // The newest record is in slot 9, so the window of 150 takes 10 records from slots 0 to 9
        // and the other 140 from slots 65395 to 65534 at the end of the file.
        QTest::newRow("full ring, wrapped") << 10 << kCap << 32 << 32 << 150;
    }

    void cellSeries() {
        QFETCH(int, head);
        QFETCH(int, records);
        QFETCH(int, cellCount);
        QFETCH(int, k);
        QFETCH(int, n);
        const auto model = startWith(head, records);
        QVERIFY(model);
        ModelTest::setModelProperty(*model, "cellCount", cellCount);
        QSignalSpy changed(model->records(), &Records::cellSeriesChanged);
        model->records()->setCellChartActive(true);
        QCOMPARE(changed.count(), 1);

        const QVariantList series = model->records()->cellSeries();
        QCOMPARE(series.size(), k);
        for (int j = 0; j < k; ++j) {
            const QVariantList values = series.at(j).toList();
            QCOMPARE(values.size(), n);
            for (int i = 0; i < n; ++i) {
                const CellRecord r = makeRecord(records - n + 1 + i);  // oldest first
                QCOMPARE(values.at(i).toDouble(), double(r.cellV[size_t(j)]));
            }
        }
    }

    void chartActivation() {
        const auto model = startWith(3, 3);
        QVERIFY(model);
        model->session()->applyLive(liveWithCells({3.4, 3.5}));
        QSignalSpy changed(model->records(), &Records::cellSeriesChanged);

        // Inactive: records build no series.
        QVERIFY(fireRecordTimer(model.get()));
        QCOMPARE(changed.count(), 0);
        QVERIFY(model->records()->cellSeries().isEmpty());

        model->records()->setCellChartActive(true);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model->records()->cellSeries().size(), 2);
        QCOMPARE(model->records()->cellSeries().first().toList().size(), 4);
        model->records()->setCellChartActive(true);  // already active: nothing happens
        QCOMPARE(changed.count(), 1);

        // Active: rebuilt after every record.
        model->session()->applyLive(liveWithCells({3.4, 3.5}));
        QVERIFY(fireRecordTimer(model.get()));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(model->records()->cellSeries().first().toList().size(), 5);
        QCOMPARE(model->records()->cellSeries().at(1).toList().last().toDouble(), double(3.5f));

        model->records()->setCellChartActive(false);
        QCOMPARE(changed.count(), 3);
        QVERIFY(model->records()->cellSeries().isEmpty());
        model->records()->setCellChartActive(false);
        QCOMPARE(changed.count(), 3);
        model->session()->applyLive(liveWithCells({3.4, 3.5}));
        QVERIFY(fireRecordTimer(model.get()));
        QCOMPARE(changed.count(), 3);
    }

    // ---- Export -------------------------------------------------------------------------------------------

    void exportWithoutRecords() {
        const auto model = start();
        const int events = model->eventLog()->events().size();
        QSignalSpy changed(model->records(), &Records::exportChanged);
        QCOMPARE(model->records()->exportCsv(), QString());
        QCOMPARE(model->records()->exportInfo(),
                 QStringLiteral("暂无记录可导出（需先连接模块采集至少一拍）"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model->eventLog()->events().size(), events);
        QVERIFY(!QFileInfo::exists(downloadDir()));
    }

    void exportLandsInDownloads() {
        const auto model = startWith(3, 3);
        QVERIFY(model);
        ModelTest::setModelProperty(*model, "cellCount", 2);
        const int events = model->eventLog()->events().size();
        QSignalSpy changed(model->records(), &Records::exportChanged);
        connect(model->records(), &Records::exportChanged, this, [&] {
            QCOMPARE(model->eventLog()->events().size(), events + 1);
        });  // logged before the signal

        const QString path = model->records()->exportCsv();
        QCOMPARE(path, downloadDir() + "/KestrelonBMS_cells_20260601_102400.csv");
        QVERIFY(QDir::cleanPath(path).startsWith(home() + "/"));
        const QString info = QStringLiteral("已导出 3 条记录 → ") + path;
        QCOMPARE(model->records()->exportInfo(), info);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model->eventLog()->events().size(), events + 1);
        QCOMPARE(titles(*model).first(), info);

        const QByteArray csv = readAll(path);
        QVERIFY(csv.startsWith("\xEF\xBB\xBF" + CellCsvExport::headerLine(2)));
        QCOMPARE(csv.count('\n'), 4);
        const QByteArray firstRow = csv.split('\n').at(1);
        QVERIFY(firstRow.startsWith(CellCsvExport::localTimeText(makeRecord(1).timeMs) + ','));
        QCOMPARE(firstRow.split(',').size(), 7 + 2 + 1);
    }

    void exportWithoutCellsHasOneCellColumn() {
        const auto model = startWith(4, 4);
        QVERIFY(model);
        ModelTest::setModelProperty(*model, "cellCount", 0);
        const QByteArray csv = readAll(model->records()->exportCsv());
        QList<QByteArray> lines = csv.split('\n');
        QCOMPARE(lines.takeFirst(), "\xEF\xBB\xBF" + CellCsvExport::headerLine(1).chopped(1));
        QCOMPARE(lines.takeLast(), QByteArray());
        QCOMPARE(lines.size(), 4);
        for (const QByteArray& line : lines) {
            const QList<QByteArray> fields = line.split(',');
            QCOMPARE(fields.size(), 9);
            QCOMPARE(fields.at(1), fields.at(7));  // pack voltage = cell 1
        }
    }

    void unwritableDownloadsFallBack_data() {
        QTest::addColumn<bool>("blockDocuments");
        QTest::newRow("downloads blocked: documents") << false;
        QTest::newRow("downloads and documents blocked: application data") << true;
    }

    void unwritableDownloadsFallBack() {
        QFETCH(bool, blockDocuments);
        const auto model = startWith(2, 2);
        QVERIFY(model);
        // Plain files where the directories should be: no one can create or write into them.
        QVERIFY(downloadDir() != home() && documentsDir() != home());
        QVERIFY(writeAll(downloadDir(), "in the way"));
        if (blockDocuments) QVERIFY(writeAll(documentsDir(), "in the way"));

        const QString path = model->records()->exportCsv();
        const QString dir = blockDocuments ? CellRecordTest::modelRecordDir() : documentsDir();
        QCOMPARE(path, dir + "/KestrelonBMS_cells_20260601_102400.csv");
        QVERIFY(readAll(path).startsWith("\xEF\xBB\xBF"));
        QCOMPARE(model->records()->exportInfo(), QStringLiteral("已导出 2 条记录 → ") + path);
        QFile::remove(path);
    }

    void twoExportsInOneSecondShareTheFile() {
        const auto model = startWith(2, 2);
        QVERIFY(model);
        ModelTest::setModelProperty(*model, "cellCount", 4);
        m_clock.advanceMs(100);
        const QString first = model->records()->exportCsv();
        model->session()->applyLive(liveWithCells({3.3, 3.3, 3.3, 3.3}));
        QVERIFY(fireRecordTimer(model.get()));
        m_clock.advanceMs(800);  // still the same second
        const QString second = model->records()->exportCsv();
        QCOMPARE(second, first);
        QCOMPARE(readAll(second).count('\n'), 1 + 3);  // the second export replaced the first
        QCOMPARE(model->records()->exportInfo(), QStringLiteral("已导出 3 条记录 → ") + second);
    }

    void exportThatCannotBeWrittenSaysSo() {
        const auto model = startWith(5000, 5000);
        QVERIFY(model);
        ModelTest::setModelProperty(*model, "cellCount", 32);
        const int events = model->eventLog()->events().size();
        // A file size limit refuses the write part way, as a full disk would.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit before{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit limited = before;
        limited.rlim_cur = 100000;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const QString path = model->records()->exportCsv();
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &before), 0);

        QCOMPARE(path, QString());
        QVERIFY2(model->records()->exportInfo().startsWith(QStringLiteral("写入失败：")),
                 qPrintable(model->records()->exportInfo()));
        QVERIFY(model->records()->exportInfo().size() > QStringLiteral("写入失败：").size());
        QCOMPARE(model->eventLog()->events().size(), events);
        QVERIFY(!QFile::exists(downloadDir() + "/KestrelonBMS_cells_20260601_102400.csv"));
    }
};

// A QCoreApplication is enough here: the model needs an event loop but no display.
QTEST_GUILESS_MAIN(TstCellRecordModel)
#include "tst_cellrecordmodel.moc"
