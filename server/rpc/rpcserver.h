#pragma once
// The HTTP face of the server: POST /{module}/{method} with a JSON array of arguments.
//
// Checks, in order: the bearer token when one is set (401), the path names a known module and
// method (404), the verb is POST (405); the body size is bounded before it is read (413, see
// RequestSizeGuard). Then the Dispatcher runs the call. Every error answer carries the same
// envelope {"ok": false, "error": "<short text>"} and never SQL, a path or a stack.

#include "bearertoken.h"
#include "dispatcher.h"

#include <QAbstractHttpServer>
#include <QHostAddress>

namespace Rpc {

class RpcServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    static constexpr qint64 defaultMaxBodyBytes = 64 * 1024 * 1024;

    RpcServer(Dispatcher &dispatcher, const BearerToken &token, qint64 maxBodyBytes, QObject *parent = nullptr);

    // Returns the port listened on, or 0 with errorString() set.
    quint16 listen(const QHostAddress &address, quint16 port);
    QString errorString() const { return m_error; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Dispatcher &m_dispatcher;
    BearerToken m_token;
    qint64 m_maxBody;
    QString m_error;
};

} // namespace Rpc
