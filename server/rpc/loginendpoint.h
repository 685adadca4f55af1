#pragma once
// POST /login and POST /logout.
//
//   /login   body {"login": "...", "password": "..."}
//            200 {"ok": true, "payload": {"token": "...", "login": "...", "name": "...", "role": "..."}}
//            401 wrong login or password (one text for both, and the same work: no login is
//            revealed), 429 while the login or the address must wait (loginthrottle.h),
//            400 a malformed body
//   /logout  with the session as the Bearer token: 200 and the session ends
//
// A failure's request log line names the login (the line has the address), never the password.

#include "accounts/loginthrottle.h"
#include "rpc/callercheck.h"

namespace Rpc {

class LoginEndpoint {
public:
    explicit LoginEndpoint(const CallerCheck &callers) : m_callers(callers) {}

    Reply login(Storage::Database &db, const QByteArray &body, const QString &address);
    Reply logout(Storage::Database &db, const Credential &credential) const;

    static const char *loginPath() { return "/login"; }
    static const char *logoutPath() { return "/logout"; }

private:
    Reply refuseLogin(const QString &login, const QString &address);

    const CallerCheck &m_callers;
    Accounts::LoginThrottle m_throttle;
};

} // namespace Rpc
