#pragma once
// The history of every change of a default or a participant relationship, added by the second
// schema version:
//
//   HISTORICO     one row per inserted, changed or deleted relationship: when (UTC, ISO 8601
//                 with milliseconds), who (a login, "serviço", or the client's own user when
//                 IDLOCAL is "S"), from where (the client's address), the method, the
//                 operation ("I", "U", "D"), the key (tax; type and participant for a
//                 participant's relationship, NULL for a default) and the old and new revenue
//                 code. NRSEQHIST orders it.
//
// Triggers on RELACCODRECIMP and RELACCODRECPART write it, inside the statement that makes the
// change, so a change and its history are kept or lost together, whatever path the change
// took. Who made it comes from the call's ChangeAuthor (changeauthor.h); a change made outside
// the server is recorded as "externo" (on PostgreSQL under the database user).
//
// Append-only: triggers refuse every UPDATE and DELETE of HISTORICO (and TRUNCATE on
// PostgreSQL), on both databases. The server's own PostgreSQL role owns the tables it creates
// and could drop such a trigger; where the history must hold against the server's role too,
// run the server as a role that does not own HISTORICO and grant it only SELECT and INSERT
// there (see the server's README).

#include "database.h"

namespace Storage::HistoryTables {

// Runs in the caller's transaction, after the tables of the first version exist.
void create(Database &db);

// The columns of a history row, without its number, in the order readers list them.
QString columns();

// The text the append-only triggers refuse with.
QString refusal();

} // namespace Storage::HistoryTables
