#include "storage/statistics.h"

#include "storage/query.h"

namespace Storage::Statistics {

namespace {

// The rows the planner believes the table holds; -1 when it was never analyzed.
double plannedRows(Database &db, const QString &table)
{
    Query query(db, QStringLiteral("SELECT reltuples FROM pg_class WHERE oid = to_regclass(?)"));
    query.bind(table.toLower()).exec();
    return query.next() ? query.value(0).toDouble() : -1;
}

} // namespace

void refreshAfter(Database &db, const QString &table, qint64 changedRows, const QStringList &columns)
{
    if (db.dialect() != SqlDialect::PostgreSql || changedRows < minimumChange)
        return;
    // A tenth of the table, as autovacuum's own default rule, but at once.
    if (double(changedRows) * 10 < plannedRows(db, table))
        return;
    // The sample costs the same either way; each column's statistics cost their own sort of it.
    db.execute(columns.isEmpty() ? QStringLiteral("ANALYZE %1").arg(table)
                                 : QStringLiteral("ANALYZE %1 (%2)").arg(table, columns.join(QStringLiteral(", "))));
}

} // namespace Storage::Statistics
