// SPDX-License-Identifier: MIT
#include "ReplayLink.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "BleClient.h"
#include "InputFile.h"
#include "MqttPayload.h"

// Replays a recorded capture through a chain of single-shot waits. open() either opens a regular
// file at once or hands a pipe to the background reader, and both ways meet in begin(). From there
// scheduleNext() fetches one entry and arms the timer, playDue() delivers it through feed(), and
// the cycle repeats until the reader reports the end and finish() closes the run. Handlers of the
// emitted signals may close or reopen the link in mid-delivery, so code that continues after an
// emit compares a saved session number with m_session, which close() advances.
ReplayLink::ReplayLink(QString path, int speed, QObject* parent)
    : Link(parent), m_path(std::move(path)), m_speed(speed < 0 ? 1 : speed), m_timer(this) {
    // One shot per entry: the next entry is not fetched until the handlers of the current one have
    // returned.
    m_timer.setSingleShot(true);
    // A coarse timer may stretch a long gap by 5 %; the recorded pace is the point of a replay.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ReplayLink::playDue);
    connect(&m_pipe, &PipeReader::finished, this, &ReplayLink::onPipeRead);
}

QString ReplayLink::speedText(int speed) {
    return speed == 0 ? QCoreApplication::translate("ReplayLink", "极速") : QStringLiteral("%1×").arg(speed);
}

void ReplayLink::open() {
    close();
    m_readerOpen = false;
    if (m_path.isEmpty()) {
        emit status(QCoreApplication::translate("ReplayLink", "回放失败：请先选择记录文件"), QString(),
                    LinkStatus::Kind::Failure);
        emit unreachable();
        return;
    }
    if (InputFile::kindOf(m_path) == InputFile::Kind::Pipe) {
        auto pipe = std::make_unique<QFile>();
        const InputFile::Opened opened =
            InputFile::openForReading(*pipe, m_path, InputFile::Accept::RegularOrPipe);
        if (!opened.ok) {
            refuse(QCoreApplication::translate("ReplayLink", "无法打开记录文件"), opened.systemError);
            return;
        }
        emit status(QCoreApplication::translate("ReplayLink", "正在读取记录文件：%1")
                        .arg(QFileInfo(m_path).fileName()));
        m_pipe.start(std::move(pipe), Capture::kMaxPipedBytes);
        return;
    }
    if (!m_reader.open(m_path)) {
        refuse(m_reader.refusal());
        return;
    }
    begin();
}

void ReplayLink::onPipeRead(PipeReader::End end) {
    switch (end) {
        case PipeReader::End::TooLong:
            refuse(QCoreApplication::translate("ReplayLink", "经管道读入的记录文件超过 %1 MiB")
                       .arg(Capture::kMaxPipedBytes >> 20));
            return;
        case PipeReader::End::Failed:
            refuse(QCoreApplication::translate("ReplayLink", "读取管道失败"));
            return;
        case PipeReader::End::Whole:
            break;
    }
    const QByteArray bytes = m_pipe.takeBytes();
    if (bytes.isEmpty()) {
        refuse(QCoreApplication::translate("ReplayLink", "管道中没有数据"));
        return;
    }
    if (!m_reader.openBytes(bytes)) {
        refuse(m_reader.refusal());
        return;
    }
    begin();
}

void ReplayLink::refuse(const QString& why, const QString& detail) {
    emit status(
        QCoreApplication::translate("ReplayLink", "回放失败：%1 · %2").arg(QFileInfo(m_path).fileName(), why),
        detail, LinkStatus::Kind::Failure);
    emit unreachable();
}

void ReplayLink::begin() {
    m_readerOpen = true;
    m_counters = LinkCounters{};
    m_serialRx = SerialReceiveBuffer{};
    m_bleRx.clear();
    m_played = 0;
    m_lastOffset = 0;
    emit status(QCoreApplication::translate("ReplayLink", "回放中：%1 · %2")
                    .arg(QFileInfo(m_path).fileName(), speedText(m_speed)));
    scheduleNext();
}

bool ReplayLink::recordedSource(Capture::Source* source) const {
    if (!m_readerOpen) return false;
    *source = m_reader.source();
    return true;
}

void ReplayLink::close() {
    // Invalidates the session numbers held by deliveries still on the stack, even if the link is
    // reopened before they resume.
    ++m_session;
    m_timer.stop();
    m_pipe.stop();
    m_reader.close();
    m_serialRx.clear();
    m_bleRx.clear();
}

void ReplayLink::setSpeed(int speed) {
    if (speed < 0 || speed == m_speed) return;
    const int old = m_speed;
    m_speed = speed;
    if (!m_timer.isActive()) return;
    // The part of the gap still to wait, at the new pace (from "as fast as possible" the whole gap).
    qint64 next = 0;
    if (old == 0) {
        next = scaled(qint64(m_next.offsetMs) - m_lastOffset);
    } else if (speed != 0) {
        next = qint64(m_timer.remainingTime()) * old / speed;
    }
    m_timer.start(int(std::min<qint64>(next, std::numeric_limits<int>::max())));
    emit status(QCoreApplication::translate("ReplayLink", "回放中：%1 · %2")
                    .arg(QFileInfo(m_path).fileName(), speedText(m_speed)));
}

// Offsets 1000 and 3500 give a gap of 2500 ms, so 250 ms at 10×. Speed 0 returns before the
// division, and an offset that does not advance plays without a wait.
int ReplayLink::scaled(qint64 gapMs) const {
    if (m_speed == 0 || gapMs <= 0) return 0;
    return int(std::min<qint64>(gapMs / m_speed, std::numeric_limits<int>::max()));
}

void ReplayLink::scheduleNext() {
    switch (m_reader.next(&m_next)) {
        case Capture::Reader::Next::Entry:
            m_timer.start(scaled(qint64(m_next.offsetMs) - m_lastOffset));
            return;
        case Capture::Reader::Next::End:
            finish(false);
            return;
        case Capture::Reader::Next::Truncated:
            finish(true);
            return;
    }
}

void ReplayLink::playDue() {
    const quint32 session = m_session;
    m_lastOffset = m_next.offsetMs;
    ++m_played;
    feed(m_next.bytes);
    // A handler closed or reopened the link: going on would read from a closed reader or skip an
    // entry of the new run.
    if (session != m_session) return;
    scheduleNext();
}

void ReplayLink::feed(const QByteArray& bytes) {
    const quint32 session = m_session;
    m_counters.bytesReceived += static_cast<quint64>(bytes.size());
    emit received(bytes);
    if (session != m_session) return;

    switch (m_reader.source()) {
        case Capture::Source::Serial: {
            // No session check is needed in this sink: close() clears the buffer, and its scan
            // stops when it sees that after handing on a unit.
            const SerialReceiveBuffer::Sink sink{
                [this](const QByteArray& frame) { emit frameReceived(frame); },
                [this](const QList<quint16>& registers) { emit registersReceived(registers); },
            };
            m_serialRx.receive(bytes, sink);
            m_serialRx.counts().copyTo(m_counters);
            return;
        }
        case Capture::Source::Ble: {
            // The notified bytes as BleClient keeps them: the same ceiling, the same extraction.
            m_bleRx.receive(
                bytes,
                [this, session](const QByteArray& frame) {
                    if (session == m_session) emit frameReceived(frame);
                },
                m_counters);
            return;
        }
        case Capture::Source::Mqtt: {
            // As MqttLink: a message that is no JSON object is no sample.
            bool ok = false;
            const BmsFrame::Live record = mqttPayloadToLive(bytes, &ok);
            if (!ok) {
                ++m_counters.mqttDropped;
                return;
            }
            ++m_counters.mqttAccepted;
            emit recordReceived(record);
            return;
        }
    }
}

void ReplayLink::finish(bool truncated) {
    m_reader.close();
    // Frames behind a false header at the very end are still the recording's: read them out.
    const quint32 session = m_session;
    if (m_reader.source() == Capture::Source::Serial) {
        const SerialReceiveBuffer::Sink sink{
            [this, session](const QByteArray& frame) {
                if (session == m_session) emit frameReceived(frame);
            },
            [this, session](const QList<quint16>& registers) {
                if (session == m_session) emit registersReceived(registers);
            },
        };
        m_serialRx.finish(sink);
        m_serialRx.counts().copyTo(m_counters);
    } else if (m_reader.source() == Capture::Source::Ble) {
        m_bleRx.finish(
            [this, session](const QByteArray& frame) {
                if (session == m_session) emit frameReceived(frame);
            },
            m_counters);
    }
    if (session != m_session) return;
    QString text = QCoreApplication::translate("ReplayLink", "回放结束：共 %1 条").arg(m_played);
    if (truncated)
        text += QCoreApplication::translate("ReplayLink", "（文件末尾不完整，已回放到最后一条完整记录）");
    emit status(text);
    emit down();
}
