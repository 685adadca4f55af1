#include "rpcserver.h"

#include "requestsizeguard.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>

namespace Rpc {

namespace {

using Status = QHttpServerResponder::StatusCode;

const QByteArray jsonType = QByteArrayLiteral("application/json");

void answer(QHttpServerResponder &responder, int status, const QByteArray &body)
{
    responder.write(body, jsonType, static_cast<Status>(status));
}

} // namespace

RpcServer::RpcServer(Dispatcher &dispatcher, const BearerToken &token, qint64 maxBodyBytes, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_dispatcher(dispatcher)
    , m_token(token)
    , m_maxBody(maxBodyBytes)
{
}

quint16 RpcServer::listen(const QHostAddress &address, quint16 port)
{
    auto *tcp = new GuardedTcpServer(m_maxBody, this);
    if (!tcp->listen(address, port)) {
        m_error = tcp->errorString();
        delete tcp;
        return 0;
    }
    bind(tcp);
    return tcp->serverPort();
}

bool RpcServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    if (!m_token.accepts(request.value(QByteArrayLiteral("Authorization")))) {
        responder.write(errorEnvelope(QStringLiteral("Não autorizado.")),
                        {{"Content-Type", jsonType}, {"WWW-Authenticate", "Bearer"}}, Status::Unauthorized);
        return true;
    }
    const QStringList parts = request.url().path(QUrl::FullyDecoded).split(QLatin1Char('/'));
    const Method *method = parts.size() == 3 && parts.at(0).isEmpty()
        ? m_dispatcher.find(parts.at(1), parts.at(2))
        : nullptr;
    if (!method) {
        answer(responder, 404, errorEnvelope(QStringLiteral("Módulo ou método desconhecido.")));
        return true;
    }
    if (request.method() != QHttpServerRequest::Method::Post) {
        responder.write(errorEnvelope(QStringLiteral("Use POST.")), {{"Content-Type", jsonType}, {"Allow", "POST"}},
                        Status::MethodNotAllowed);
        return true;
    }
    const Reply reply = m_dispatcher.call(parts.at(1), *method, request.body());
    answer(responder, reply.status, reply.body);
    return true;
}

void RpcServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    answer(responder, 404, errorEnvelope(QStringLiteral("Módulo ou método desconhecido.")));
}

} // namespace Rpc
