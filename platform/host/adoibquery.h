#pragma once
// A read-only SQL query on the host's shared database connection, its rows kept in a
// ClientDataSet that a data source and the list dialogs can show.
//
// The stored queries are written in the Oracle dialect. On an Oracle driver they run as
// they stand; on SQLite and PostgreSQL the constructs they use are translated first:
// comma-joined sources with the "(+)" outer-join marker in WHERE become LEFT JOIN ... ON,
// NVL becomes COALESCE, INSTR(a,b) becomes instr(a,b) (SQLite) or strpos(a,b)
// (PostgreSQL). SQL the translator does not understand (other outer-join shapes, Oracle
// constructs it does not know) is refused with a QueryError before anything runs.
//
// Parameters ":NAME" are always bound, never spliced into the text; an empty string binds as
// NULL, as Oracle treats it. The screen defines the data set's fields (names, labels, sizes);
// Open fills them from the result columns by name (case-insensitive) and leaves a field the
// result lacks null. A data set without fields takes them from the result (names upper
// case, texts as wide as the longest value).

#include "dataset/clientdataset.h"

#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <stdexcept>
#include <deque>

class QueryError : public std::runtime_error {
public:
    explicit QueryError(const QString &text);
    QString text() const;
};

// The shared connection of the host, opened on first use from HostSettings::dbUrl().
class DtmDBGeral {
public:
    QSqlDatabase adcGeral(); // throws QueryError when the database cannot be opened
    void close();            // the next adcGeral() opens from the settings again
};
DtmDBGeral &dtmDBGeral();

class QueryParam {
public:
    explicit QueryParam(const QString &name) : m_name(name) {}
    const QString &name() const { return m_name; }
    QVariant value() const { return m_value; }
    void setValue(const QVariant &value) { m_value = value; }
    QString asString() const { return m_value.toString(); }
    void setAsString(const QString &text) { m_value = text; }

private:
    QString m_name;
    QVariant m_value;
};

class TADOIBQuery : public QObject {
    Q_OBJECT
public:
    explicit TADOIBQuery(QObject *parent = nullptr);

    QStringList SQL; // the stored lines; joined with line breaks when opened

    // Declares a parameter (once; declaring it again keeps the first). ParamByName also
    // accepts a parameter the SQL names without a declaration; anything else throws.
    QueryParam &addParam(const QString &name);
    QueryParam &ParamByName(const QString &name);

    // Runs the SQL (translated for the driver) and loads the rows into Query(). Throws
    // QueryError for SQL it refuses and for a database failure; the data set is then closed.
    void Open();
    void Close();
    bool Active() const;

    ClientDataSet &Query() { return m_rows; }

    // The translation alone, for a driver name as Qt spells it ("QSQLITE", "QPSQL", "QOCI").
    static QString translate(const QString &oracleSql, const QString &driverName);

private:
    QueryParam *findParam(const QString &name);
    std::deque<QueryParam> m_params;
    ClientDataSet m_rows;
};
