#pragma once
// Rows of text handed to one statement as a relation, in a fixed number of bound values
// whatever their count: on SQLite one JSON array of rows read by json_each, on PostgreSQL one
// array per column read by unnest. A statement names them as relation(alias) and binds them
// with bindTo(); nothing from the rows reaches the statement's text.

#include "database.h"

#include <QStringList>
#include <QVariantList>
#include <vector>

namespace Storage {

class Query;

class BoundRows {
public:
    BoundRows(Dialect dialect, const QStringList &columns);

    // One value per column, in column order; a null QString is SQL NULL.
    void add(const QStringList &row);
    qsizetype size() const { return m_rows; }
    bool isEmpty() const { return m_rows == 0; }

    // The rows as a FROM item named alias, with the columns' names.
    QString relation(const QString &alias) const;
    // Binds the rows' values, where relation() stands in the statement.
    void bindTo(Query &query) const;

private:
    Dialect m_dialect;
    QStringList m_columns;
    qsizetype m_rows = 0;
    QString m_json;                     // SQLite: [[...],[...]] without the closing bracket
    std::vector<QVariantList> m_arrays; // PostgreSQL: the values of each column
};

} // namespace Storage
