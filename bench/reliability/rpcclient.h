#pragma once
// Blocking calls to the application server over one client's own HTTP connection, the way the
// host's connection makes them: POST /MODULE/METHOD with a JSON array of arguments. One
// RpcClient belongs to one thread.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

struct RpcReply {
    int status = 0;         // HTTP status; 0 when no answer came
    QString transportError; // why no answer came
    QByteArray body;
    bool ok = false;        // the envelope's "ok"
    QString error;          // the envelope's "error"
    QJsonValue payload;
    qint64 sentNs = 0, answeredNs = 0;

    bool accepted() const { return status == 200 && ok; }
    bool refused() const { return status == 200 && !ok; }
    // One line for a report: the status and the text that came back.
    QString summary() const;
};

class RpcClient {
public:
    static constexpr const char *moduleName = "RCD52300.rdmRelacCodRece";

    RpcClient(const QUrl &server, const QByteArray &token = {}, int timeoutMs = 60000);

    RpcReply call(const QString &method, const QJsonArray &args);

    // A request as it comes, for the checks of what the server does with malformed ones.
    // authorization is sent as the Authorization header when not null.
    RpcReply post(const QString &path, const QByteArray &body, const QByteArray &authorization);

private:
    QUrl m_server;
    QByteArray m_token;
    int m_timeoutMs;
    QNetworkAccessManager m_network;
};
