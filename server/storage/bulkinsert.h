#pragma once
// Inserts many rows into one table with multi-row INSERT statements of bound values, so a
// large load costs a few hundred statements instead of a round trip per row.

#include "database.h"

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

    Database &m_db;
    QString m_table;
    QStringList m_columns;
    int m_rowsPerStatement;
    QVector<QVariant> m_pending;
};

} // namespace Storage
