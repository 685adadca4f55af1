/*
 * Sends a method call as an HTTP POST and blocks in a local event loop until the reply has
 * finished. call builds the path, the JSON body and the bearer header, then leaves the exchange to
 * post, which takes the times and unpacks the envelope. Transport errors and refusals come back as
 * fields of the RpcReply, not as exceptions.
 */
#include "rpcclient.h"

#include "clock.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

QString RpcReply::summary() const
{
    if (status == 0)
        return QStringLiteral("no answer: %1").arg(transportError);
    if (status == 200)
        return ok ? QStringLiteral("ok") : QStringLiteral("refused: %1").arg(error);
    return QStringLiteral("HTTP %1: %2").arg(status).arg(error.isEmpty() ? QString::fromUtf8(body.left(200)) : error);
}

RpcClient::RpcClient(const QUrl &server, const QByteArray &token, int timeoutMs)
    : m_server(server)
    , m_token(token)
    , m_timeoutMs(timeoutMs)
{
}

RpcReply RpcClient::call(const QString &method, const QJsonArray &args)
{
    return post(QStringLiteral("/%1/%2").arg(QLatin1String(moduleName), method),
                QJsonDocument(args).toJson(QJsonDocument::Compact),
                m_token.isEmpty() ? QByteArray() : QByteArray("Bearer ") + m_token);
}

RpcReply RpcClient::post(const QString &path, const QByteArray &body, const QByteArray &authorization)
{
    QUrl url = m_server;
    url.setPath(path);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Tests for null, not for empty: call passes a null array when it has no token, and the header
    // is then left out.
    if (!authorization.isNull())
        request.setRawHeader("Authorization", authorization);
    // A stalled transfer is aborted, which also emits finished, so the loop below does not wait
    // forever.
    request.setTransferTimeout(m_timeoutMs);

    RpcReply result;
    result.sentNs = monotonicNs();
    QNetworkReply *reply = m_network.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    result.answeredNs = monotonicNs();

    // Without an HTTP answer the attribute is an invalid variant and toInt gives 0, the value that
    // summary reads as no answer.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    if (result.status == 0)
        result.transportError = reply->errorString();
    delete reply; // finished has returned, nothing of the reply runs any more

    // A body that is not a JSON object gives an empty envelope: ok is false, error empty and
    // payload undefined. The raw text stays in body for summary to quote.
    const QJsonObject envelope = QJsonDocument::fromJson(result.body).object();
    result.ok = envelope.value(QLatin1String("ok")).toBool();
    result.error = envelope.value(QLatin1String("error")).toString();
    result.payload = envelope.value(QLatin1String("payload"));
    return result;
}
