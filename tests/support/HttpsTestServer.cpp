// SPDX-License-Identifier: MIT
#include "HttpsTestServer.h"

#include <QHostAddress>
#include <QSslSocket>
#include <algorithm>
#include <utility>

#include "TestCertificates.h"

namespace {

// The first byte of every TLS connection: a handshake record.
constexpr char kTlsHandshake = 0x16;

// Serves scripted answers over TLS or plain HTTP on one port. Each accepted socket gets an entry
// in m_incoming; onReadable() decides the protocol from the first byte, gathers the request head,
// logs the request and calls answer(). That sends the whole response and closes, parks the rest in
// m_held until release(), or starts a stream that pump() refills whenever the socket has written
// something. Everything runs from socket signals, so the thread's event loop must turn for
// requests to be served.
QByteArray chunk(const QByteArray& data) {
    // A chunk of size zero ends a chunked body, so empty data must produce nothing at all.
    if (data.isEmpty()) return {};
    // The size is hexadecimal and counts the data without its line ends: 26 bytes are announced as
    // 1a.
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

QByteArray reasonFor(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        default:
            return "Status";
    }
}

}  // namespace

HttpsTestServer::HttpsTestServer(QObject* parent) : QTcpServer(parent) {}

HttpsTestServer::~HttpsTestServer() { close(); }

bool HttpsTestServer::start() {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    TestCertificates certificates;
    if (!certificates.make(m_dir.path())) {
        m_error = certificates.lastError();
        return false;
    }
    m_caCertificates = certificates.caCertificates();
    m_certificate = certificates.certificate();
    m_key = certificates.key();
    // openssl may have succeeded and its output still not parse; without this test the trouble
    // would first show in a handshake.
    if (m_caCertificates.isEmpty() || m_certificate.isNull() || m_key.isNull()) {
        m_error = QStringLiteral("the certificates made by openssl do not load");
        return false;
    }
    // Port 0: the system picks a free one, and it is ours from this call on.
    if (!listen(QHostAddress::LocalHost, 0)) {
        m_error = errorString();
        return false;
    }
    return true;
}

QString HttpsTestServer::url(const QString& path, bool tls) const {
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port())
        .arg(path);
}

void HttpsTestServer::setResponse(const QString& path, const Response& response) {
    // The key is compared with the request target as sent, query included: /a does not answer
    // /a?x=1.
    m_responses.insert(path, response);
}

HttpsTestServer::Response HttpsTestServer::redirectTo(const QString& location) {
    Response response;
    response.status = 302;
    response.headers.append(qMakePair(QByteArray("Location"), location.toUtf8()));
    return response;
}

// Open connections are left alone: held answers still wait for release(), and a stream under way
// goes on adding to m_streamed from zero.
void HttpsTestServer::reset() {
    m_responses.clear();
    m_requests.clear();
    m_streamed = 0;
    m_tlsConnections = 0;
    m_plainConnections = 0;
}

int HttpsTestServer::held() const {
    int count = 0;
    for (const Held& h : m_held) {
        if (h.socket && h.socket->state() == QAbstractSocket::ConnectedState) ++count;
    }
    return count;
}

void HttpsTestServer::release() {
    // The list is emptied before any socket is touched, so each rest is sent once.
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held& h : held) {
        if (!h.socket) continue;
        h.socket->write(h.rest);
        // Closes after the pending bytes are written, where abort() would throw them away.
        h.socket->disconnectFromHost();
    }
}

int HttpsTestServer::streaming() const {
    int count = 0;
    for (const Stream& s : m_streams) {
        if (s.socket && s.socket->state() == QAbstractSocket::ConnectedState) ++count;
    }
    return count;
}

// Tops up the socket's queue and returns; the written signals call it again as the queue drains.
// Those signals come from every connection, so a socket without a stream is normal here.
void HttpsTestServer::pump(QSslSocket* socket) {
    constexpr qint64 kQueued = 256 * 1024;
    constexpr qint64 kPiece = 64 * 1024;
    const auto found = m_streams.find(socket);
    if (found == m_streams.end()) return;
    Stream& stream = found.value();
    if (socket->state() != QAbstractSocket::ConnectedState) return;
    // Both buffers count, since under TLS data waits as plain text and then encrypted. If a plain
    // socket takes nothing meanwhile, four pieces of 64 KiB fill the 256 KiB.
    while (stream.remaining > 0 && socket->bytesToWrite() + socket->encryptedBytesToWrite() < kQueued) {
        const qint64 n = std::min(kPiece, stream.remaining);
        const QByteArray piece(qsizetype(n), 's');
        socket->write(stream.chunked ? chunk(piece) : piece);
        // Counts body bytes without chunk framing: 150 KiB goes out as 64, 64 and 22.
        stream.remaining -= n;
        m_streamed += n;
    }
    if (stream.remaining > 0) return;
    if (stream.chunked) socket->write("0\r\n\r\n");
    // Erased before closing, so written signals that still arrive find no stream and do not end it
    // twice. The reference stream is invalid from here on.
    m_streams.erase(found);
    socket->disconnectFromHost();
}

void HttpsTestServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // The entry must exist before data arrives, because onReadable() ignores sockets it does not
    // find.
    m_incoming.insert(socket, {});
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QSslSocket::bytesWritten, this, [this, socket] { pump(socket); });
    connect(socket, &QSslSocket::encryptedBytesWritten, this, [this, socket] { pump(socket); });
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        m_incoming.remove(socket);
        m_streams.remove(socket);
        // Deferred because this runs inside the socket's own signal. The maps are keyed by raw
        // pointer, so the entries go first; a held answer's guarded pointer turns null by itself.
        socket->deleteLater();
    });
    // A client that rejects the certificate ends the handshake; so does the server on a broken one.
    connect(socket, &QSslSocket::errorOccurred, this,
            [socket](QAbstractSocket::SocketError) { socket->abort(); });
}

void HttpsTestServer::onReadable(QSslSocket* socket) {
    auto found = m_incoming.find(socket);
    if (found == m_incoming.end()) return;
    Incoming& incoming = found.value();
    if (!incoming.decided) {
        // Peeking an unencrypted QSslSocket leaves the bytes in the plain socket, so the handshake
        // started below still reads the client's hello.
        char first = 0;
        // No byte yet: the connection stays undecided until the next signal.
        if (socket->peek(&first, 1) != 1) return;
        incoming.decided = true;
        if (first == kTlsHandshake) {
            ++m_tlsConnections;
            // Certificate and key have to be set before the handshake starts.
            socket->setLocalCertificate(m_certificate);
            socket->setPrivateKey(m_key);
            socket->startServerEncryption();
            // The request comes with a later readyRead, once decrypted. A plain request is read on
            // in this same call.
            return;
        }
        ++m_plainConnections;
    }
    if (incoming.answered) {
        // Later bytes, such as a request body, are drained and dropped, which keeps it to one
        // answer per connection.
        socket->readAll();
        return;
    }
    // A head may arrive in pieces: GET /a HT waits here until the rest and the blank line have
    // come.
    incoming.head += socket->readAll();
    const qsizetype end = incoming.head.indexOf("\r\n\r\n");
    if (end < 0) return;

    Request request;
    request.tls = socket->isEncrypted();
    const QList<QByteArray> lines = incoming.head.left(end).split('\n');
    // value() gives empty text for a missing part, so a malformed request line leads to a 404
    // instead of an index out of range.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                   lines.at(i).mid(colon + 1).trimmed());
    }
    // Set and logged before answering, so a client that has its answer also finds its request in
    // the log. Closing may remove the entry, so incoming is not used after answer().
    incoming.answered = true;
    m_requests.append(request);
    answer(socket, request);
}

void HttpsTestServer::answer(QSslSocket* socket, const Request& request) {
    Response response;
    const auto route = m_responses.constFind(QString::fromUtf8(request.path));
    if (route != m_responses.constEnd()) {
        response = route.value();
    } else {
        response.status = 404;
        response.body = "no such path\n";
    }

    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonFor(response.status) + "\r\n";
    head += "Connection: close\r\n";
    // A chunked body carries no length, so announcedLength has no effect on it.
    if (response.chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else {
        const qint64 size = response.streamedBytes >= 0 ? response.streamedBytes : response.body.size();
        // A claim larger than the body, say 100 for 5 bytes, makes the client see the connection
        // end too early.
        const qint64 length = response.announcedLength >= 0 ? response.announcedLength : size;
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    head += "\r\n";

    if (response.streamedBytes >= 0) {
        socket->write(head);
        // Registered before pump(), which looks the stream up; the direct call sends the first
        // pieces. A stream of 0 bytes ends at once.
        m_streams.insert(socket, {socket, response.streamedBytes, response.chunked});
        pump(socket);
        return;
    }

    // Capped at the body's size: holding after 100 of 10 bytes sends all 10 and still waits.
    // Holding after 0 sends the head alone.
    const qint64 split = response.holdAfter >= 0 ? std::min<qint64>(response.holdAfter, response.body.size())
                                                 : response.body.size();
    const QByteArray now = response.body.left(split);
    const QByteArray later = response.body.mid(split);
    const auto frame = [&](const QByteArray& part) { return response.chunked ? chunk(part) : part; };
    socket->write(head + frame(now));
    // The end mark belongs to the rest, so a held chunked answer stays unfinished. With hello held
    // after 2, a chunk with he goes now, and llo plus the end mark on release().
    const QByteArray rest = frame(later) + (response.chunked ? QByteArray("0\r\n\r\n") : QByteArray());
    if (response.holdAfter >= 0) {
        socket->flush();
        m_held.append({socket, rest});
        return;
    }
    socket->write(rest);
    socket->disconnectFromHost();
}
