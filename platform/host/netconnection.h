#pragma once
// The connection to the application server and the server object whose methods are called
// by name.
//
// Transport: POST http://Host:Port/ServerName/Method (https when the settings' server address
// says so; serverendpoint.h), the body a JSON array of the
// arguments (strings, or change packet objects), "Authorization: Bearer <token>" when the
// host settings name a token file. The reply envelope is {"ok": true, "payload": <data
// packet or null>} or {"ok": false, "error": "<text>"}, with HTTP 200.
//
// A call is synchronous for its caller: it waits in a local event loop that excludes user
// input, so the busy indicator keeps painting and no click reaches a screen meanwhile.
// A refused connection, a timeout, a non-200 status and a malformed reply each raise a
// NetError whose text says which, in Portuguese. No call is retried.
//
// Connecting (SetConnected(true)) runs BeforeConnect first (the module sets Host and Port
// there), then checks that the server accepts a connection, and for https that it completes
// the TLS handshake with a certificate the host trusts. A failed connect throws when
// ThrowException is true; with false it leaves the connection closed, and the first call
// through appServer() raises the failure. appServer() on a closed connection connects again
// first.

#include "dataset/packet.h"
#include "host/replyenvelope.h"
#include "host/serverendpoint.h"

#include <QPointer>

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>
#include <variant>

using ServerArg = std::variant<QString, ChangePacket>;

class NetError : public std::runtime_error {
public:
    enum class Kind { NotConnected, Refused, Timeout, HttpStatus, Malformed };
    NetError(Kind kind, const QString &text);
    Kind kind() const { return m_kind; }
    QString text() const;

private:
    Kind m_kind;
};

class TNetConnection;
class QNetworkAccessManager;

// The remote module as the caller sees it; a cheap handle onto its connection.
class AppServer {
public:
    explicit AppServer(TNetConnection *connection);
    // Throws NetError when the connection is closed or the transport fails; a reply with
    // "ok": false comes back as a ServerReply for CheckResultServ.
    ServerReply call(const QString &method, const QList<ServerArg> &args = {}) const;

private:
    QPointer<TNetConnection> m_connection;
};

class TNetConnection : public QObject {
    Q_OBJECT
public:
    explicit TNetConnection(QObject *parent = nullptr);

    // The component's settings, as stored by a screen or set in BeforeConnect.
    QString ServerName;
    QString Host;
    int Port = 0;
    bool ThrowException = true;
    int TimeoutMs; // per call, and for the connect check; from HostSettings (30 s)
    std::function<void(TNetConnection &)> BeforeConnect;

    bool Connected() const { return m_connected; }
    void SetConnected(bool connected);

    // Reading it while closed connects again (see above).
    AppServer appServer();

    // The failure of the last connect, "" after a successful one.
    QString lastError() const { return m_lastError; }

private:
    friend class AppServer;
    ServerReply post(const QString &method, const QList<ServerArg> &args);
    void connectNow();
    [[noreturn]] void failTransport(class QNetworkReply &reply, bool timedOut, const QString &method,
                                    const QList<QSslError> &tlsErrors) const;

    QNetworkAccessManager *m_manager = nullptr;
    std::optional<ServerEndpoint> m_endpoint; // of the last connect
    bool m_connected = false;
    QString m_lastError;
};
