// SPDX-License-Identifier: MIT
// The cell record store's two heavy moments: exporting a full ring as CSV on the GUI thread, and loading
// a full record file while the model is constructed. Runs in a scratch home so no real data is touched.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "BenchUtil.h"
#include "BmsModel.h"
#include "CellCsvExport.h"
#include "CellRecordRing.h"

namespace {

constexpr int kCap = CellRecordRing::kCapacity;

// A 32-cell pack as it records: cells around 3.3 V in millivolt steps, 2 s apart.
CellRecord packRecord(int i) {
    CellRecord r;
    r.timeMs = 1'750'000'000'000 + qint64(i) * 2000;
    for (int c = 0; c < CellRecord::kCells; ++c) r.cellV[size_t(c)] = float(3.3 + ((c * 7 + i) % 41) * 0.001);
    r.current = float(-12.0 + (i % 97) * 0.05);
    r.temp = float(31.0 + (i % 30) * 0.1);
    r.soc = float(76.4 - (i % 700) * 0.1);
    r.soh = 98.2f;
    r.source = quint8(i % 4);
    return r;
}

// A full record file, written through the ring itself.
void fillRecordFile(const QString& dir) {
    QFile::remove(QDir(dir).filePath(CellRecordRing::fileName()));
    CellRecordRing ring;
    ring.open(dir);
    for (int i = 0; i < kCap + 100; ++i) ring.append(packRecord(i));  // wrapped, head 100
}

void exportFullRing(const QString& scratch) {
    CellRecordRing ring;  // memory only: the export reads the ring, never the record file
    for (int i = 0; i < kCap; ++i) ring.append(packRecord(i));
    const QByteArray bytes = CellCsvExport::content(ring, 32);

    // Export and baseline take turns, so a busy moment of the machine hits both alike; best of each.
    const QString name = QStringLiteral("KestrelonBMS_cells_bench.csv");
    const QString copyPath = QDir(scratch).filePath(QStringLiteral("bench-copy.csv"));
    double exportNs = 1e300;
    double writeNs = 1e300;
    for (int round = 0; round < 21; ++round) {
        exportNs =
            std::min(exportNs,
                     Bench::bestNs(1, [&] { Bench::keep(CellCsvExport::write({scratch}, name, ring, 32)); }));
        writeNs = std::min(writeNs, Bench::bestNs(1, [&] {
                               QFile out(copyPath);
                               if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(bytes);
                               out.close();
                           }));
    }
    std::printf("full-ring export: %d rows, 32 cells, %lld bytes\n", kCap,
                static_cast<long long>(bytes.size()));
    Bench::ratioLine("CSV export of a full ring / one buffered write of its bytes", exportNs, "ns", writeNs,
                     "ns", "<= 4");

    // The same export as the user starts it: through the model, on the GUI thread, into the downloads.
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dataDir);
    fillRecordFile(dataDir);
    ManualClock clock(1'750'000'000'000);
    BmsModel model(&clock);
    model.setProperty("cellCount", 32);
    if (model.records()->recordCount() != kCap)
        std::printf("WARNING: the model holds %d records\n", model.records()->recordCount());
    QString path;
    const double modelNs = Bench::bestNs(21, [&] { path = model.records()->exportCsv(); });
    if (path.isEmpty())
        std::printf("WARNING: export failed: %s\n", qPrintable(model.records()->exportInfo()));
    Bench::ratioLine("exportCsv() of a full ring, absolute / longest tolerable GUI-thread stall",
                     modelNs / 1e6, "ms", 500.0, "ms", "<= 1");
}

void loadFullFile(const QString& scratch) {
    fillRecordFile(scratch);
    const QString path = QDir(scratch).filePath(CellRecordRing::fileName());
    if (QFileInfo(path).size() != CellRecordRing::kFullFileSize)
        std::printf("WARNING: the file is not full\n");

    const double loadNs = Bench::bestNs(21, [&] {
        auto ring = std::make_unique<CellRecordRing>();
        if (ring->open(scratch).state != CellRecordRing::Start::Loaded) std::printf("WARNING: not loaded\n");
        Bench::keep(ring->count());
    });
    const double readNs = Bench::bestNs(21, [&] {
        QFile in(path);
        if (in.open(QIODevice::ReadOnly)) Bench::keep(in.read(CellRecordRing::kFullFileSize));
    });
    Bench::ratioLine("start-up load of a full record file / reading its bytes in one call", loadNs, "ns",
                     readNs, "ns", "<= 2");
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!Bench::useScratchHome(home)) return 1;
    QCoreApplication app(argc, argv);

    const QString scratch = home.filePath(QStringLiteral("bench"));
    QDir().mkpath(scratch);
    exportFullRing(scratch);
    loadFullFile(scratch);
    return 0;
}
