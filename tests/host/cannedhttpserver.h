/*
 * Plays the server's side of one HTTP exchange per connection on the loopback interface. Each
 * readyRead leads to read(), which gathers the socket's bytes until the headers and the announced
 * body are complete, records the request and takes the oldest queued reply. Replies are used in
 * the order of queue(), whichever connection asks, so a test queues them before its requests go
 * out. Signals drive it all, so the thread's event loop must run.
 */
#pragma once
// A tiny HTTP endpoint for the connection tests: it records each request and answers with
// the reply queued for it (status and body), or never answers when told to hang.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

struct CannedReply {
    int status = 200;
    QByteArray body;
    bool hang = false; // accept the request and send nothing
    bool drop = false; // accept the request and close the connection without an answer
};

struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

class CannedHttpServer : public QObject {
    Q_OBJECT
public:
    CannedHttpServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one, which port() then reports.
        m_server.listen(QHostAddress::LocalHost);
    }
    int port() const { return m_server.serverPort(); }
    void queue(const CannedReply &reply) { m_replies.append(reply); }
    const QList<RecordedRequest> &requests() const { return m_requests; }

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int headerEnd = int(buffer.indexOf("\r\n\r\n"));
        if (headerEnd < 0)
            return;
        RecordedRequest request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = int(lines[i].indexOf(':'));
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const int length = request.headers.value("content-length").toInt();
        // A request may arrive in pieces. Until the whole body is there the bytes stay buffered
        // and the next readyRead parses from the start again: with headerEnd 80 and a length of
        // 20, 104 bytes are needed. Without Content-Length the length is 0.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        // The body is cut out first, because buffer refers to the entry removed here.
        m_buffers.remove(socket);
        m_requests.append(request);
        // A request nobody prepared for is still recorded, and its 500 makes the surplus visible
        // to the caller.
        const CannedReply reply = m_replies.isEmpty() ? CannedReply{500, "no reply queued"} : m_replies.takeFirst();
        if (reply.hang)
            return;
        if (reply.drop) {
            socket->abort();
            return;
        }
        socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " Canned\r\n"
                      "Content-Type: application/json\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QList<CannedReply> m_replies;
    QList<RecordedRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
