#pragma once
// Open sessions (table SESSAO). A token is 256 random bits, given to the client once, in
// base64url (43 characters); the database keeps only its SHA-256, so a copy of the database
// opens no session. A session ends at logout or after its idle time without a call.
// Each function runs in the caller's transaction.

#include "accounts/role.h"
#include "storage/database.h"

#include <QByteArray>
#include <chrono>
#include <optional>

namespace Accounts {

struct Session {
    QString login;
    Role role = Role::Consulta;
    qint64 lastUse = 0; // seconds since 1970, UTC
};

class SessionStore {
public:
    SessionStore(Storage::Database &db, std::chrono::seconds idle) : m_db(db), m_idle(idle) {}

    // A new session of login; its token. Drops the sessions that expired meanwhile.
    QByteArray open(const QString &login);
    // The session of an active account that token opened and that has not expired.
    std::optional<Session> find(const QByteArray &token);
    void touch(const QByteArray &token);
    void close(const QByteArray &token);

    // True when text has the form of a token, so a request can be sorted on its head alone.
    static bool looksLikeToken(const QByteArray &text);
    static qint64 now();

private:
    Storage::Database &m_db;
    std::chrono::seconds m_idle;
};

} // namespace Accounts
