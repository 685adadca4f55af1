#pragma once
// A prepared statement with positional "?" parameters that throws DatabaseError on failure.
// Every value from a request reaches SQL through bind(), never through the statement text.

#include "database.h"

#include <QSqlQuery>
#include <QVariant>

namespace Storage {

class Query {
public:
    Query(Database &db, const QString &sql);

    Query &bind(const QVariant &value);

    void exec();
    bool next();
    QVariant value(int column) const { return m_query.value(column); }
    QString text(int column) const { return m_query.value(column).toString(); }
    int rowsAffected() const { return m_query.numRowsAffected(); }

    // A NULL of text type, the form in which the schema keeps an absent code.
    static QVariant nullText();

private:
    Database &m_db;
    QSqlQuery m_query;
};

} // namespace Storage
