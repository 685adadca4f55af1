#pragma once
// The history of every change of a default or a participant relationship, added by the second
// schema version:
//
//   HISTCHAMADA   one row per writing call: when (UTC, ISO 8601 with milliseconds, the call's
//                 start), who (a login, "serviço", or the client's own user when IDLOCAL is
//                 "S"), from where (the client's address) and the method. Row 0 stands for
//                 every change made outside the server ("externo", no time).
//   HISTORICO     one row per inserted, changed or deleted relationship: its call, the
//                 operation ("I", "U", "D"), the key (tax; type and participant for a
//                 participant's relationship, NULL for a default) and the old and new revenue
//                 code. NRSEQHIST orders it.
//
// Triggers on RELACCODRECIMP and RELACCODRECPART write HISTORICO inside the statement that
// makes the change, so a change and its history are kept or lost together, whatever path the
// change took. The one exception is the server's own batch insert on SQLite
// (insertRelationships below), which writes the same rows in the next statement of the same
// transaction. The call's row and number come from its ChangeAuthor (changeauthor.h).
//
// Append-only: triggers refuse every UPDATE and DELETE of both tables (and TRUNCATE on
// PostgreSQL), on both databases. The server's own PostgreSQL role owns the tables it creates
// and could drop such a trigger; where the history must hold against the server's role too,
// run the server as a role that does not own them and grant it only SELECT and INSERT there
// (see the server's README).

#include "storage/database.h"

#include <functional>

namespace Storage::HistoryTables {

// Runs in the caller's transaction, after the tables of the first version exist.
void create(Database &db);

// The columns of a history row as readers list them, over source(): the history joined to
// its calls (H and C).
QString columns();
QString source();

// The text the append-only triggers refuse with.
QString refusal();

// Runs insert, which inserts rows into RELACCODRECPART and returns how many, and has their
// history written as its trigger would, in the caller's transaction. On SQLite a row trigger
// costs a batch about its own time again (a subprogram and an insert into HISTORICO for each
// row, and the rows of an INSERT ... SELECT set aside first), whatever the trigger reads: so
// insert runs with the triggers off on this connection, and one INSERT ... SELECT then writes
// the same history rows, in the same order, for every relationship numbered above the highest
// before it; none where HIST_PART_I is gone, since the schema would record none. On PostgreSQL
// the statement trigger already writes them in one statement, and insert runs as it is.
qint64 insertRelationships(Database &db, const std::function<qint64()> &insert);

} // namespace Storage::HistoryTables
