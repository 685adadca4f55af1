#include "headcheck.h"

#include <QUrl>

namespace Rpc {

namespace {

QByteArray bytes(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

HeadDecision refusal(int status, const QString &text, const QList<QPair<QByteArray, QByteArray>> &headers = {})
{
    HeadDecision decision;
    decision.status = status;
    decision.text = text;
    decision.headers = headers;
    return decision;
}

} // namespace

HeadCheck::HeadCheck(const Dispatcher &dispatcher, const BearerToken &token)
    : m_dispatcher(dispatcher)
    , m_token(token)
{
}

HeadDecision HeadCheck::decide(std::string_view verb, std::string_view target, std::string_view authorization, bool chunked) const
{
    const QString path = QUrl::fromEncoded(bytes(target)).path(QUrl::FullyDecoded);
    if (path == QLatin1String(healthPath())) {
        if (verb != "GET")
            return refusal(405, QStringLiteral("Use GET."), {{"Allow", "GET"}});
        HeadDecision health;
        health.action = HeadDecision::Action::Health;
        return health;
    }
    if (!m_token.accepts(bytes(authorization)))
        return refusal(401, QStringLiteral("Não autorizado."), {{"WWW-Authenticate", "Bearer"}});
    const QStringList parts = path.split(QLatin1Char('/'));
    const Method *method = parts.size() == 3 && parts.at(0).isEmpty() ? m_dispatcher.find(parts.at(1), parts.at(2)) : nullptr;
    if (!method)
        return refusal(404, QStringLiteral("Módulo ou método desconhecido."));
    if (verb != "POST")
        return refusal(405, QStringLiteral("Use POST."), {{"Allow", "POST"}});
    if (chunked)
        return refusal(411, QStringLiteral("Informe o tamanho do corpo (Content-Length)."));
    HeadDecision call;
    call.action = HeadDecision::Action::Call;
    call.module = parts.at(1);
    call.method = method;
    return call;
}

} // namespace Rpc
