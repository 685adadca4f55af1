#include "rpc/callercheck.h"

#include "accounts/accountstore.h"
#include "accounts/sessionstore.h"

namespace Rpc {

Reply CallerCheck::refusal(int status, const QString &text)
{
    return {status, false, errorEnvelope(text), text, QString()};
}

Reply CallerCheck::unauthorized(const QString &text)
{
    return refusal(401, text);
}

std::variant<Accounts::Caller, Reply> CallerCheck::identify(Storage::Database &db, const Credential &credential,
                                                            const QString &localUser) const
{
    if (credential.kind == Credential::Kind::Service)
        return Accounts::Caller{Accounts::Caller::serviceName(), Accounts::Role::Operador, false};
    Accounts::SessionStore sessions(db, m_sessionIdle);
    if (credential.kind == Credential::Kind::None) {
        bool anyAccount = false;
        db.inTransaction(Storage::Access::Read, [&] { anyAccount = Accounts::AccountStore(db).any(); });
        if (anyAccount)
            return unauthorized(QStringLiteral("Entre com seu usuário e senha."));
        // Whatever the client names goes no further than a plain login would.
        const QString who = Accounts::AccountStore::isValidLogin(localUser) ? localUser : QStringLiteral("local");
        return Accounts::Caller{who, Accounts::Role::Operador, true};
    }
    std::optional<Accounts::Session> session;
    db.inTransaction(Storage::Access::Read, [&] { session = sessions.find(credential.sessionToken); });
    if (!session)
        return unauthorized(QStringLiteral("Sua sessão expirou ou não é válida; entre novamente."));
    // A second's precision is enough for an idle time, and spares a write on most calls.
    if (session->lastUse < Accounts::SessionStore::now())
        db.inTransaction(Storage::Access::Write, [&] { sessions.touch(credential.sessionToken); });
    return Accounts::Caller{session->login, session->role, false};
}

std::variant<Accounts::Caller, Reply> CallerCheck::admit(Storage::Database &db, const Credential &credential,
                                                         const QString &localUser, const Method &method) const
{
    std::variant<Accounts::Caller, Reply> caller = identify(db, credential, localUser);
    if (const auto *known = std::get_if<Accounts::Caller>(&caller);
        known && method.access == Storage::Access::Write && known->role == Accounts::Role::Consulta)
        return refusal(403, QStringLiteral("O usuário %1 não tem permissão para alterar relacionamentos.").arg(known->who));
    return caller;
}

} // namespace Rpc
