// SPDX-License-Identifier: MIT
// A capture of the module emulator, replayed, gives the same displayed values as the live run: the real
// model on a real serial port records a session with the emulator on a pseudo-terminal, then replays
// the capture as fast as possible; the sequences of applied live records must be the same.
#include <QDir>
#include <QTest>
#include <memory>

#include "EmulatorProcess.h"
#include "ModelTestSupport.h"

namespace {

constexpr int kWait = 60000;  // generous: a loaded two-core machine under sanitizers
constexpr int kRecords = 15;  // three seconds of frames at five a second, and a register reply or two

QString numbers(const QList<double>& values) {
    QStringList out;
    for (const double v : values) out << QString::number(v);
    return out.join(QLatin1Char(','));
}

// What the pages show of one applied record.
QString displayed(const BmsModel& m) {
    return QStringLiteral("V=%1 A=%2 P=%3 soc=%4 soh=%5 T=%6/%7 mode=%8 cycles=%9 alarm=%10 cells=%11")
        .arg(m.pack()->voltage())
        .arg(m.pack()->current())
        .arg(m.pack()->power())
        .arg(m.pack()->soc())
        .arg(m.pack()->soh())
        .arg(m.pack()->temp())
        .arg(m.pack()->tempMax())
        .arg(m.pack()->mode())
        .arg(m.pack()->cycles())
        .arg(m.pack()->alarm())
        .arg(numbers(m.pack()->cells()));
}

}  // namespace

class TstCaptureEmulator : public QObject {
    Q_OBJECT

    std::unique_ptr<BmsModel> model;
    std::unique_ptr<EmulatorProcess> emu;

    // Collects one line per applied record until the returned connection is dropped.
    QMetaObject::Connection collect(QStringList* into) {
        auto last = std::make_shared<quint64>(model->session()->liveRecordsApplied());
        return connect(model->pack(), &LivePack::liveChanged, this, [this, into, last] {
            if (model->session()->liveRecordsApplied() == *last) return;  // a clear, not a record
            *last = model->session()->liveRecordsApplied();
            *into << displayed(*model);
        });
    }

private slots:
    void init() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        QDir(BmsModel::captureFolder()).removeRecursively();
        model = std::make_unique<BmsModel>();
    }
    void cleanup() {
        model.reset();
        if (emu) QVERIFY(emu->stop());
        emu.reset();
    }

    void replayShowsWhatTheLiveRunShowed() {
        emu = std::make_unique<EmulatorProcess>();
        QVERIFY2(emu->start({QStringLiteral("--rate"), QStringLiteral("5"), QStringLiteral("--cells"),
                             QStringLiteral("16"), QStringLiteral("--current"), QStringLiteral("-7.5")}),
                 qPrintable(emu->lastError()));

        QStringList live;
        model->link()->setSerialPort(emu->portPath());
        model->link()->setSrcMode(QStringLiteral("serial"));
        // On before the first byte can arrive: both start from the same cleared state.
        model->capture()->setCaptureEnabled(true);
        QVERIFY(model->capture()->capturing());
        QMetaObject::Connection collecting = collect(&live);
        QTRY_VERIFY_WITH_TIMEOUT(live.size() >= kRecords, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(model->packConfig()->packReported() && model->protection()->protReported(),
                                 kWait);
        // Collection and recording end in the same instant, so both hold the same records.
        disconnect(collecting);
        const QString file = model->capture()->captureInfo().value(QStringLiteral("file")).toString();
        model->capture()->setCaptureEnabled(false);
        QVERIFY(emu->command("stream off"));
        model->link()->setSrcMode(QStringLiteral("sim"));

        QStringList replayed;
        model->capture()->setReplaySpeed(0);
        model->capture()->setReplayFile(file);
        collecting = collect(&replayed);
        model->link()->setSrcMode(QStringLiteral("replay"));
        QTRY_VERIFY_WITH_TIMEOUT(model->link()->commStatus().startsWith(QStringLiteral("回放结束：")), kWait);
        disconnect(collecting);
        QVERIFY2(!model->link()->commStatus().contains(QStringLiteral("不完整")),
                 qPrintable(model->link()->commStatus()));

        QCOMPARE(replayed.size(), live.size());
        for (int i = 0; i < live.size(); ++i) QCOMPARE(replayed[i], live[i]);
        // The replies came back too: the pack configuration the module reported.
        QVERIFY(model->packConfig()->packReported());
        QVERIFY(model->protection()->protReported());
        QCOMPARE(model->pack()->cellCount(), 16);
        QCOMPARE(model->pack()->current(), -7.5);
    }
};

QTEST_GUILESS_MAIN(TstCaptureEmulator)
#include "tst_captureemulator.moc"
