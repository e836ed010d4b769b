// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "CliOptions.h"
#include "CommandPath.h"
#include "Link.h"
#include "LinkFactory.h"
#include "bmsframe.h"

// The command line's one link to the module, spoken to as the window speaks to it: the same handshake
// when data first arrives, the same replies routed by command code. Unlike the window it remembers the
// latest reply of each kind for a command to wait for, and it owns no settings, record file or
// simulation.
class CliSession final : public QObject {
    Q_OBJECT

public:
    using PackReport = BmsFrame::PackReport;
    // The 0x24 report.
    struct ProtReport {
        BmsFrame::ProtParams params;
        bool userDefined = false;  // source byte 1: written by a user; 0: the library's set
        bool backup = false;       // a previous set is held for 0x25
    };
    // The 0x82 reply.
    struct Heartbeat {
        int protocolVersion = 0;
        bool configured = false;
    };
    // A 0x80 reply: the command it answers and its status (0 = done).
    struct StatusReply {
        int cmd = 0;
        int status = 0;
    };

    enum class Wait { Done, TimedOut, Failed, Interrupted };

    CliSession(const CliOptions& options, LinkFactory factory, QObject* parent = nullptr);
    ~CliSession() override;

    // Makes the link and starts it. False when it failed at once (a serial port that does not open, a
    // capture that is no capture); failureText() says why.
    bool open();
    void close();

    // "serial", "mqtt", "capture" or "ble".
    [[nodiscard]] QString sourceName() const;
    // The data source code the window's record file and CSV export use for this source.
    [[nodiscard]] quint8 recordSource() const;

    [[nodiscard]] bool linkUp() const { return m_linkUp; }
    [[nodiscard]] bool failed() const { return !m_failure.isEmpty(); }
    [[nodiscard]] QString failureText() const { return m_failure; }
    // The capture has been played to its end.
    [[nodiscard]] bool ended() const { return m_ended; }

    [[nodiscard]] const std::optional<PackReport>& pack() const { return m_pack; }
    [[nodiscard]] const std::optional<ProtReport>& prot() const { return m_prot; }
    [[nodiscard]] const std::optional<Heartbeat>& heartbeat() const { return m_heartbeat; }
    // The 0x80 replies to `cmd` since the last forgetStatus(cmd).
    [[nodiscard]] QList<StatusReply> statusReplies(int cmd) const;
    void forgetStatus(int cmd);

    // Through the command path, as the window sends: false, with nothing sent, where the link cannot
    // carry a command (a broker, a capture, a port that closed).
    bool send(const QByteArray& frame);
    [[nodiscard]] CommandPath& commandPath() { return m_commands; }

    // Runs the event loop until `done` holds (checked whenever something arrives), `timeoutMs` passes,
    // the link fails or interrupt() is called. A negative `timeoutMs` waits without a limit.
    Wait waitUntil(const std::function<bool()>& done, int timeoutMs);
    // Runs the event loop for `ms`, ending early only on failure or interrupt.
    Wait pause(int ms);
    // Ends any wait with Interrupted, now and from now on.
    void interrupt();
    [[nodiscard]] bool interrupted() const { return m_interrupted; }

    // Waits for the link to bring data. Asks again every 2 s (a module that does not stream still
    // answers a heartbeat query), as the window's poll does.
    Wait waitForLink(int timeoutMs);
    // Forgets the last report, asks for a new one (again every 2 s) and waits for it.
    Wait requestPack(int timeoutMs);
    Wait requestProt(int timeoutMs);
    Wait requestHeartbeat(int timeoutMs);

signals:
    // One live record, whichever way it came (live frame, register block, broker record).
    void live(const BmsFrame::Live& record);
    // Something the waits look at changed: a reply, the link's state, a failure, the end of a capture.
    void changed();
    // The module's replies as they arrive, for a write job to decide on.
    void statusReplyReceived(int cmd, int status);
    void packReportReceived(const BmsFrame::PackReport& report);
    void protReportReceived(const BmsFrame::ProtParams& params);
    void workStatusReceived(const BmsFrame::WorkStatus& status);

private:
    void onData();
    void onFrame(const QByteArray& frame);
    void onStatusText(const QString& text, const QString& detail);
    void fail(const QString& text);
    Wait request(const QByteArray& query, const std::function<bool()>& done, int timeoutMs);

    CliOptions m_options;
    LinkFactory m_factory;
    QPointer<Link> m_link;
    CommandPath m_commands;
    quint8 m_recordSource = 0;
    bool m_opened = false;
    bool m_linkUp = false;
    bool m_ended = false;
    bool m_interrupted = false;
    QString m_lastStatus;
    QString m_failure;
    QTimer m_linkPoll;
    QTimer m_handshakeProt;
    std::optional<PackReport> m_pack;
    std::optional<ProtReport> m_prot;
    std::optional<Heartbeat> m_heartbeat;
    QList<StatusReply> m_statusReplies;
};
