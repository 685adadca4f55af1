#pragma once
// Who may run a method, decided on a worker with its connection, before the method runs:
//
//   service token          "serviço", role operador
//   session token          its account, while active and not idle past the session's time (401)
//   nothing                while no account exists, the client's user on its machine (named by
//                          the X-Rcd-User header, marked local) on the open rules of the head
//                          check; once an account exists, 401
//
// A writing method for a role that only reads gets 403 with a text that names the user.

#include "accounts/caller.h"
#include "rpc/credential.h"
#include "rpc/dispatcher.h"

#include <chrono>
#include <variant>

namespace Rpc {

class CallerCheck {
public:
    explicit CallerCheck(std::chrono::seconds sessionIdle) : m_sessionIdle(sessionIdle) {}

    // The caller, or the refusal to answer, and whether its session's time of use is due for
    // a refresh.
    struct Identified {
        std::variant<Accounts::Caller, Reply> caller;
        bool sessionStale = false;
    };

    // Inside a transaction of the caller's: the call's own, so that a call costs no round
    // trips of its own for the check.
    Identified admitIn(Storage::Database &db, const Credential &credential, const QString &localUser,
                       const Method &method) const;
    Identified identifyIn(Storage::Database &db, const Credential &credential, const QString &localUser) const;
    // Marks the session used now, in a transaction of its own.
    void keepAlive(Storage::Database &db, const Credential &credential) const;
    // The session's caller, or the 401 to answer, in a transaction of its own; for logout.
    std::variant<Accounts::Caller, Reply> identify(Storage::Database &db, const Credential &credential,
                                                   const QString &localUser) const;

    std::chrono::seconds sessionIdle() const { return m_sessionIdle; }

    static Reply unauthorized(const QString &text);

private:
    std::chrono::seconds m_sessionIdle;
};

} // namespace Rpc
