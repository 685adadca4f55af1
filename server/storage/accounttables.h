#pragma once
// The tables of the people who use the server, added by the second schema version.
//
//   USUARIO   one account: login, full name, role, Argon2id hash of the password (never the
//             password), active flag ("S"/"N"), when created and last changed (UTC, ISO 8601)
//   SESSAO    one open session: the SHA-256 of its token (never the token), its account and
//             when it was last used (seconds since 1970, UTC), from which it expires
//
// The roles are spelled as the users read them: "consulta", "operador", "administrador".

#include "storage/database.h"

namespace Storage::AccountTables {

// Runs in the caller's transaction (migrations.h orders the versions).
void create(Database &db);

} // namespace Storage::AccountTables
