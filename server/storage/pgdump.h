#pragma once
// pg_dump and pg_restore, run on the PostgreSQL database of a URL.
//
// What the URL names reaches them through libpq's environment (PGHOST, PGPORT, PGUSER,
// PGDATABASE), where it is taken literally: given as an argument, a database name holding "="
// would be read as connection options. A password from --db-password-file goes to the child
// alone as PGPASSWORD; nothing secret is ever on a command line, which every user of the
// machine can read. Without one, libpq finds the password itself (PGPASSWORD, PGPASSFILE).

#include "dataset/databaseurl.h"

#include <QString>

namespace Storage::PgDump {

// A consistent dump, in pg_dump's custom format, into file (overwritten). Throws
// std::runtime_error with pg_dump's reason.
void save(const DatabaseUrl &url, const QString &file);

// Replaces the module's tables by those of the dump, in one transaction: all or none. Refuses
// a file that is no dump in pg_dump's custom format.
void restore(const DatabaseUrl &url, const QString &file);

} // namespace Storage::PgDump
