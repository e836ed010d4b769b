// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "ControlCommand.h"
#include "LinePacer.h"
#include "ModuleState.h"
#include "NoiseInjector.h"
#include "PtyLink.h"
#include "RequestScanner.h"

class QSocketNotifier;

// What the command line sets; the control commands can change most of it later.
struct EmulatorOptions {
    QString linkPath;
    double rateHz = 1.0;
    bool rateMax = false;
    int cells = PackSimulation::kDefaultCells;
    int senseFaultCell = 0;  // 1-based; 0: every sense wire intact
    quint16 protocolVersion = BmsFrame::kProtocolVersion;
    bool configured = true;
    bool cyclesInWorkStatus = true;
    bool modbusOnly = false;
    bool modbusEnabled = true;
    bool streaming = true;
    double noiseRate = 0;
    double flakyMos = 0;
    quint32 seed = 1;
    bool currentAuto = true;
    double current = 0;
    bool muted = false;
    bool readCommands = true;
    bool verbose = false;
};

// The shell around ModuleState: the pseudo-terminal, line pacing, noise, the live-frame timer, the
// control commands on standard input and the log on standard output (one flushed line per event).
class Emulator final : public QObject {
    Q_OBJECT

public:
    explicit Emulator(const EmulatorOptions& options, QObject* parent = nullptr);
    ~Emulator() override;

    // Opens the line and prints the PORT line; on failure `error` says why.
    [[nodiscard]] bool start(QString* error);
    // Runs one control command line and prints its OK/ERR answer.
    void executeLine(QByteArrayView line);

signals:
    // The emulator is done (quit command, or end of its standard input).
    void finished();

private:
    void onReceived(const QByteArray& bytes);
    void onPeerChanged(bool present);
    void onStdinReadable();
    void handleRequest(const RequestScanner::Request& request);
    void enqueue(const QByteArray& bytes, LinePacer::Kind kind);
    void send(const QByteArray& bytes, LinePacer::Kind kind);
    void pump();
    void produceLive();
    void fillLine();
    void applyRate();
    bool openLine(QString* error);
    void hangUp();
    void print(const QByteArray& line) const;
    [[nodiscard]] qint64 nowMs() const { return m_clock.elapsed(); }
    [[nodiscard]] bool liveWanted() const;

    // Control commands (EmulatorCommands.cpp).
    [[nodiscard]] bool execute(const ControlCommand& command, QString* error);
    void printStats() const;

    EmulatorOptions m_options;
    ModuleState m_state;
    PtyLink m_link;
    RequestScanner m_scanner;
    LinePacer m_pacer;
    NoiseInjector m_noise;
    QElapsedTimer m_clock;
    QTimer m_liveTimer;
    QTimer m_txTimer;
    QSocketNotifier* m_stdin = nullptr;
    QByteArray m_stdinBuffer;
    double m_rateHz = 1.0;
    bool m_rateMax = false;
    qint64 m_rxCount = 0;
    qint64 m_liveSkipped = 0;
};
