// SPDX-License-Identifier: MIT
#include "Emulator.h"

#include <QSocketNotifier>
#include <cmath>
#include <cstdio>

#include <unistd.h>

namespace {

// Line pacing tick: about 46 bytes per tick at the line rate, the size of chunks a USB serial adapter
// delivers, without waking up more often than needed.
constexpr int kTxTickMs = 4;
// Live frames are skipped rather than queued once this much waits: a monitor that does not read must
// not make the emulator grow, and stale frames are worth less than fresh ones.
constexpr qsizetype kMaxBacklog = 2048;

QByteArray hex(QByteArrayView bytes) { return bytes.toByteArray().toHex(); }

}  // namespace

Emulator::Emulator(const EmulatorOptions& options, QObject* parent)
    : QObject(parent),
      m_options(options),
      m_noise(options.seed),
      m_rateHz(options.rateHz),
      m_rateMax(options.rateMax) {
    m_clock.start();
    PackSimulation& pack = m_state.pack();
    pack.setCellCount(options.cells);
    pack.setSenseFault(options.senseFaultCell);
    if (options.currentAuto) {
        pack.setCurrentAuto();
    } else {
        pack.setCurrent(options.current);
    }
    m_state.setProtocolVersion(options.protocolVersion);
    m_state.setPackConfigured(options.configured);
    m_state.setCyclesInWorkStatus(options.cyclesInWorkStatus);
    m_state.setModbusOnly(options.modbusOnly);
    m_state.setModbusEnabled(options.modbusEnabled);
    m_state.setStreaming(options.streaming);
    m_state.setMuted(options.muted);
    m_state.setFlakyMos(options.flakyMos);
    m_state.seedFlakyMos(options.seed);
    m_noise.setRate(options.noiseRate);

    m_liveTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_liveTimer, &QTimer::timeout, this, &Emulator::produceLive);
    m_txTimer.setTimerType(Qt::PreciseTimer);
    m_txTimer.setInterval(kTxTickMs);
    connect(&m_txTimer, &QTimer::timeout, this, &Emulator::pump);
    connect(&m_link, &PtyLink::received, this, &Emulator::onReceived);
    connect(&m_link, &PtyLink::peerChanged, this, &Emulator::onPeerChanged);
}

Emulator::~Emulator() {
    m_link.close();
    m_link.removeSymlink();
}

bool Emulator::start(QString* error) {
    if (!m_options.linkPath.isEmpty() && !m_link.setSymlink(m_options.linkPath, error)) return false;
    if (!openLine(error)) return false;
    applyRate();
    if (m_options.readCommands) {
        m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_stdin, &QSocketNotifier::activated, this, &Emulator::onStdinReadable);
    }
    return true;
}

bool Emulator::openLine(QString* error) {
    if (!m_link.open(error)) return false;
    print("PORT " + m_link.slavePath().toLocal8Bit());
    if (!m_link.symlinkPath().isEmpty()) {
        print("LINK " + m_link.symlinkPath().toLocal8Bit() + " " + m_link.slavePath().toLocal8Bit());
    }
    return true;
}

void Emulator::hangUp() {
    m_link.close();  // reports the peer gone, which empties the queue and the scanner
    m_pacer.clear();
    m_scanner.clear();
}

void Emulator::print(const QByteArray& line) const {
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);  // tests read the log while we run
}

bool Emulator::liveWanted() const { return m_link.peerPresent() && m_state.sendsLiveFrames(); }

void Emulator::applyRate() {
    if (m_rateMax) {
        m_liveTimer.stop();
        if (liveWanted()) {
            fillLine();
            pump();
        }
        return;
    }
    m_liveTimer.start(std::max(1, int(std::lround(1000.0 / m_rateHz))));
}

void Emulator::onPeerChanged(bool present) {
    print("PEER " + QByteArray::number(nowMs()) + (present ? " open" : " closed"));
    if (!present) {
        // Whatever was on its way is lost with the listener, as on a real line with nothing attached.
        m_pacer.clear();
        m_scanner.clear();
        m_txTimer.stop();
        return;
    }
    applyRate();
}

void Emulator::onReceived(const QByteArray& bytes) {
    m_scanner.feed(bytes);
    while (const auto request = m_scanner.next()) handleRequest(*request);
}

void Emulator::handleRequest(const RequestScanner::Request& request) {
    ++m_rxCount;
    const qint64 ms = nowMs();
    const bool frame = request.kind == RequestScanner::Request::Kind::Frame;
    const QByteArray code = frame ? hex(QByteArrayView(request.bytes).sliced(3, 1)) : QByteArray("modbus");
    print("RX " + QByteArray::number(ms) + ' ' + code + ' ' + hex(request.bytes));

    m_state.pack().advanceTo(ms);
    const QByteArray reply =
        frame ? m_state.respondToFrame(request.bytes) : m_state.respondToModbus(request.bytes);
    if (reply.isEmpty()) return;
    if (m_options.verbose) {
        const QByteArray replyCode = frame ? hex(QByteArrayView(reply).sliced(3, 1)) : QByteArray("modbus");
        print("TX " + QByteArray::number(ms) + ' ' + replyCode + ' ' + hex(reply));
    }
    send(reply, LinePacer::Kind::Reply);
}

void Emulator::enqueue(const QByteArray& bytes, LinePacer::Kind kind) {
    const NoiseInjector::Output noisy = m_noise.apply(bytes);
    m_pacer.push(noisy.before, LinePacer::Kind::Noise);
    m_pacer.push(noisy.frame, noisy.damaged ? LinePacer::Kind::Damaged : kind);
}

void Emulator::send(const QByteArray& bytes, LinePacer::Kind kind) {
    if (!m_link.peerPresent()) return;  // nobody listens: the bytes would only go stale
    enqueue(bytes, kind);
    pump();
}

void Emulator::produceLive() {
    if (!liveWanted()) return;
    if (m_pacer.queued() > kMaxBacklog) {
        ++m_liveSkipped;
        return;
    }
    m_state.pack().advanceTo(nowMs());
    send(m_state.liveFrame(), LinePacer::Kind::Live);
}

void Emulator::fillLine() {
    // At "max" rate keep one burst queued, so the line never idles, and a reply waits behind at most
    // that and one frame (about 30 ms of line time).
    while (liveWanted() && m_pacer.queued() < LinePacer::kDefaultBurstBytes) {
        m_state.pack().advanceTo(nowMs());
        enqueue(m_state.liveFrame(), LinePacer::Kind::Live);
    }
}

void Emulator::pump() {
    if (!m_link.peerPresent()) {
        m_txTimer.stop();
        return;
    }
    if (m_rateMax) fillLine();
    const qsizetype allowed = m_pacer.allowance(m_clock.nsecsElapsed() / 1000);
    if (allowed > 0) m_pacer.consume(m_link.write(m_pacer.peek(allowed)));

    const bool moreToSend = m_pacer.queued() > 0 || (m_rateMax && liveWanted());
    if (moreToSend && !m_txTimer.isActive()) {
        m_txTimer.start();
    } else if (!moreToSend) {
        m_txTimer.stop();
    }
}

void Emulator::onStdinReadable() {
    char chunk[4096];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0) return;  // EINTR or EAGAIN: the notifier comes back
    if (n == 0) {
        // End of input: whoever drove us is gone. Run what is left and stop, so an emulator never
        // outlives the test or the shell that started it.
        m_stdin->setEnabled(false);
        if (!m_stdinBuffer.isEmpty()) executeLine(m_stdinBuffer);
        m_stdinBuffer.clear();
        emit finished();
        return;
    }
    m_stdinBuffer.append(chunk, int(n));
    qsizetype eol;
    while ((eol = m_stdinBuffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_stdinBuffer.left(eol);
        m_stdinBuffer.remove(0, eol + 1);
        executeLine(line);
    }
}

void Emulator::executeLine(QByteArrayView line) {
    const ControlCommand command = ControlCommand::parse(line);
    if (!command.valid()) {
        if (!command.error.isEmpty()) print("ERR " + command.error.toUtf8());
        return;
    }
    QString error;
    if (!execute(command, &error)) {
        print("ERR " + error.toUtf8());
        return;
    }
    print("OK " + line.toByteArray().simplified());
    if (command.verb == ControlCommand::Verb::Quit) emit finished();
}
