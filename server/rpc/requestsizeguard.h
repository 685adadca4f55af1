#pragma once
// Bounds what one connection can make the server hold in memory.
//
// The HTTP parser keeps a whole request in memory before the server sees it. The guard reads
// each request head ahead of the parser and refuses a request whose Content-Length exceeds
// the limit (413) before its body arrives; it also refuses chunked bodies, whose size is not
// known up front (411), and heads over 64 KiB (431). A refused body is read and thrown away
// so the client gets the answer instead of a reset connection; then the connection closes.
// It answers "Expect: 100-continue" for bodies within the limit.

#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace Rpc {

class RequestSizeGuard : public QObject {
    Q_OBJECT
public:
    // Watches socket, whose child it becomes. Must be attached before the HTTP server
    // connects to the socket, so it sees each chunk of bytes first.
    RequestSizeGuard(QTcpSocket *socket, qint64 maxBodyBytes);

private:
    enum class State { Head, Body, Refused };

    void onReadyRead();
    void inspect(const QByteArray &bytes);
    bool takeHead(const QByteArray &bytes, qsizetype &pos);
    void refuse(int status, const char *reason, const QString &text, qint64 bodyStillComing);
    void drain();

    QTcpSocket *m_socket;
    qint64 m_maxBody;
    State m_state = State::Head;
    QByteArray m_head;
    qint64 m_bodyLeft = 0;
};

// A TCP server that puts a RequestSizeGuard on every connection it accepts.
class GuardedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    GuardedTcpServer(qint64 maxBodyBytes, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    qint64 m_maxBody;
};

} // namespace Rpc
