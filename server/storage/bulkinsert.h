#pragma once
// Inserts many rows into one table in few round trips: on PostgreSQL, multi-row INSERT
// statements of bound values; on SQLite, in-process, one prepared single-row INSERT run once
// per row (its parser looks placeholders up by name, so a statement with thousands of
// them costs more than the rows).

#include "storage/database.h"

#include <QStringList>
#include <QVariant>
#include <QVector>

namespace Storage {

class BulkInsert {
public:
    BulkInsert(Database &db, const QString &table, const QStringList &columns);

    void add(const QVector<QVariant> &row); // one value per column, in column order
    void finish();                          // sends what is still buffered

private:
    void flush();
    void flushAsBatch(int rows);
    void flushAsMultiRow(int rows);

    Database &m_db;
    QString m_table;
    QStringList m_columns;
    int m_rowsPerFlush;
    QVector<QVariant> m_pending;
};

} // namespace Storage
