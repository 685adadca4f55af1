#pragma once
// Keeps the planner's picture of a table in step with a large change made by one call.
//
// PostgreSQL plans every statement from the row counts of its last ANALYZE; autovacuum takes
// a minute or more to notice a change, and a table it still believes empty gets plans that
// loop over all of its rows once per row of the other side. So a call that changed a good
// part of what the statistics know refreshes them itself, inside its own transaction (ANALYZE
// counts the rows the transaction wrote). SQLite without statistics plans from the unique keys
// alone, whatever a table holds, and ANALYZE there would read every row: nothing to do.

#include "storage/database.h"

#include <QStringList>

namespace Storage::Statistics {

// Small changes never make a plan go wrong by themselves; below this nothing is refreshed.
inline constexpr qint64 minimumChange = 500;

// Call after `changedRows` rows of `table` were written in the current transaction; `columns`
// names the only columns whose values changed (an update of some), empty for all (rows
// inserted or deleted). The row count is refreshed either way.
void refreshAfter(Database &db, const QString &table, qint64 changedRows, const QStringList &columns = {});

} // namespace Storage::Statistics
