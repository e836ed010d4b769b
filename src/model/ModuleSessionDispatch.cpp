// SPDX-License-Identifier: MIT
// Frames in: the dispatcher that routes every valid module frame by its command code, and the minimal
// reply handlers. Frames out leave through the command path and the parameter writes as jobs of WriteJobs.
#include <QCoreApplication>

#include "ModuleSession.h"

namespace {

QString hex2(int value) { return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')); }
QString hex4(int value) { return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')); }

}  // namespace

void ModuleSession::dispatchFrame(const QByteArray& frame, bool fullLiveLayout) {
    // LEN 0 passes extraction with a valid CRC, but then offset 3 holds the CRC's low byte, not a
    // command: such a frame carries nothing to route, log or remember.
    if (frame.size() < BmsFrame::kFrameOverhead + 1 || static_cast<uchar>(frame[2]) == 0) return;
    const int cmd = static_cast<uchar>(frame[3]);
    if (!m_loggedCmds.contains(cmd)) {
        m_loggedCmds.insert(cmd);
        logDiagnostic(QCoreApplication::translate("BmsModel", "收到帧 CMD=0x%1 · LEN=0x%2 · %3B")
                          .arg(hex2(cmd), hex2(static_cast<uchar>(frame[2])))
                          .arg(frame.size()));
    }
    const qsizetype payloadSize = frame.size() - 4 - 2;

    switch (cmd) {
        case BmsFrame::Cmd::Live: {
            applyLive(fullLiveLayout ? BmsFrame::parseLive(frame) : BmsFrame::parseLiveCompact(frame));
            const qint64 now = nowMs();
            // A fresh work-status reply makes another query pointless; a replay or a broker takes none.
            if (m_run->lastWorkReplyAt() == 0 || now - m_run->lastWorkReplyAt() > 1500)
                (void)sendFrame(BmsFrame::statusQuery());
            return;
        }
        case BmsFrame::Cmd::WorkStatus: {
            BmsFrame::WorkStatus ws;
            if (BmsFrame::parseWorkStatus(frame, ws)) m_run->onWorkStatus(ws);
            return;
        }
        case BmsFrame::Cmd::PackReport:
            if (frame.size() >= 14 && payloadSize >= 8) onPackReport(frame.mid(4, payloadSize));
            return;
        case BmsFrame::Cmd::ProtQuery:
            if (frame.size() >= 28 && payloadSize >= 22) onProtReport(frame.mid(4, payloadSize));
            return;
        case BmsFrame::Cmd::Status:
            if (payloadSize >= 2) onStatusReply(static_cast<uchar>(frame[4]), static_cast<uchar>(frame[5]));
            return;
        case BmsFrame::Cmd::Heartbeat:
            if (frame.size() >= 9 && payloadSize >= 3) {
                const int version = (static_cast<uchar>(frame[4]) << 8) | static_cast<uchar>(frame[5]);
                onHeartbeat(version, static_cast<uchar>(frame[6]));
            }
            return;
        default:
            return;
    }
}

void ModuleSession::onStatusReply(int cmd, int status) {
    const auto toWriteJob = [this, cmd, status] { m_writeJobs->onStatusReply(cmd, status); };
    switch (cmd) {
        case BmsFrame::Cmd::PackWrite:
        case BmsFrame::Cmd::PackQuery: {
            const QString label = cmd == BmsFrame::Cmd::PackWrite
                                      ? QCoreApplication::translate("BmsModel", "基础参数下发")
                                      : QCoreApplication::translate("BmsModel", "基础参数保存");
            logEvent(QCoreApplication::translate("BmsModel", "%1：%2")
                         .arg(label, BmsFrame::statusText(quint8(cmd), quint8(status))));
            if (status == 0) m_packConfig->setConfigured(true);
            toWriteJob();
            return;
        }
        case BmsFrame::Cmd::ProtWrite:
        case BmsFrame::Cmd::ProtRestore: {
            const QString label = cmd == BmsFrame::Cmd::ProtWrite
                                      ? QCoreApplication::translate("BmsModel", "保护参数写入")
                                      : QCoreApplication::translate("BmsModel", "恢复上一版");
            m_protection->setStatus(QCoreApplication::translate("BmsModel", "%1：%2")
                                        .arg(label, BmsFrame::statusText(quint8(cmd), quint8(status))),
                                    true);
            toWriteJob();
            return;
        }
        case BmsFrame::Cmd::Control:
            m_run->onControlReply(status);
            return;
        default:
            return;  // replies to other commands carry nothing the host uses
    }
}

void ModuleSession::onHeartbeat(int version, int flags) {
    m_profiles->setModuleProtocolVersion(version);
    const bool configured = (flags & 0x01) == 0;
    m_packConfig->setConfigured(configured);
    logDiagnostic(QCoreApplication::translate("BmsModel", "心跳：协议 0x%1 · 基础参数%2")
                      .arg(hex4(version), configured ? QCoreApplication::translate("BmsModel", "已配置")
                                                     : QCoreApplication::translate("BmsModel", "未配置")));
    if (version != BmsFrame::kProtocolVersion) {
        // Reported only: frames keep being read as the host's version and the link stays in use.
        logEvent(QCoreApplication::translate("BmsModel", "协议版本不一致：模块 0x%1 / 本机 0x%2")
                     .arg(hex4(version), hex4(BmsFrame::kProtocolVersion)));
    }
}
