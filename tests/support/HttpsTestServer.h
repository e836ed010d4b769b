// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>

class QSslSocket;

// A small HTTP/1.1 server on a free loopback port for tests of clients that fetch over https. Its
// certificate (for 127.0.0.1 and localhost) comes from a certificate authority made at start with
// openssl and trusted only by the client a test hands caCertificates() to. The same port also answers
// plain http, so a test sees whether a client ever fell back to it: the first byte of a connection
// tells a TLS handshake from a plain request. One request per connection, closed after the answer.
// Listening is done by start() itself; there is nothing to wait for.
class HttpsTestServer final : public QTcpServer {
    Q_OBJECT

public:
    struct Response {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Sent as chunks without a length: the client learns the size only at the end.
        bool chunked = false;
        // The Content-Length to claim instead of the body's size; -1 tells the truth.
        qint64 announcedLength = -1;
        // Sends this many body bytes, then waits for release(); -1 sends everything at once.
        qint64 holdAfter = -1;
        // Instead of `body`: this many bytes made up as they are sent, with at most 256 KiB waiting in
        // the server at a time, so a client that stops reading holds the server back too (a body of
        // gigabytes costs the test nothing). -1: `body` is sent.
        qint64 streamedBytes = -1;
    };
    struct Request {
        bool tls = false;
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers;  // names in lower case
    };

    explicit HttpsTestServer(QObject* parent = nullptr);
    ~HttpsTestServer() override;

    // Makes the certificates and listens; false with lastError() when either fails.
    [[nodiscard]] bool start();
    [[nodiscard]] QString lastError() const { return m_error; }
    [[nodiscard]] quint16 port() const { return serverPort(); }
    // "https://127.0.0.1:<port>" + path, or the plain http address of the same path.
    [[nodiscard]] QString url(const QString& path, bool tls = true) const;
    [[nodiscard]] QList<QSslCertificate> caCertificates() const { return m_caCertificates; }

    // What a path answers from now on; a path without an answer gets 404.
    void setResponse(const QString& path, const Response& response);
    [[nodiscard]] static Response redirectTo(const QString& location);
    // Forgets the answers and everything counted.
    void reset();

    [[nodiscard]] QList<Request> requests() const { return m_requests; }
    [[nodiscard]] int tlsConnections() const { return m_tlsConnections; }
    [[nodiscard]] int plainConnections() const { return m_plainConnections; }
    // Answers waiting for release() on connections that are still open.
    [[nodiscard]] int held() const;
    // Sends the rest of every held answer and closes those connections.
    void release();
    // Bytes of streamed bodies handed to the network so far, and the streams still sending.
    [[nodiscard]] qint64 streamedSoFar() const { return m_streamed; }
    [[nodiscard]] int streaming() const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Held {
        QPointer<QSslSocket> socket;
        QByteArray rest;
    };
    // What a connection has shown so far.
    struct Incoming {
        bool decided = false;  // TLS or plain
        bool answered = false;
        QByteArray head;
    };

    struct Stream {
        QPointer<QSslSocket> socket;
        qint64 remaining = 0;
        bool chunked = false;
    };

    void onReadable(QSslSocket* socket);
    void answer(QSslSocket* socket, const Request& request);
    void pump(QSslSocket* socket);

    QTemporaryDir m_dir;
    QString m_error;
    QList<QSslCertificate> m_caCertificates;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QString, Response> m_responses;
    QList<Request> m_requests;
    QList<Held> m_held;
    QHash<QSslSocket*, Incoming> m_incoming;
    QHash<QSslSocket*, Stream> m_streams;
    qint64 m_streamed = 0;
    int m_tlsConnections = 0;
    int m_plainConnections = 0;
};
