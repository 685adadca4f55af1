/*
 * Collects rows of text so that a single statement can read them as a relation. add() stores each
 * row in the shape its dialect needs: another element of one growing JSON text for SQLite, or one
 * value appended to each column's list for PostgreSQL. relation() and bindTo() must agree on the
 * number of placeholders: one for SQLite, one per column for PostgreSQL, in column order.
 */
#include "boundrows.h"

#include "arrayliteral.h"
#include "query.h"

#include <stdexcept>

namespace Storage {

namespace {

// value as a JSON string (or null), escaped as JSON requires.
void appendJson(QString &out, const QString &value)
{
    if (value.isNull()) {
        out += QLatin1String("null");
        return;
    }
    out += QLatin1Char('"');
    for (const QChar c : value) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c.unicode() < 0x20) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += QLatin1Char('"');
}

} // namespace

BoundRows::BoundRows(Dialect dialect, const QStringList &columns)
    : m_dialect(dialect)
    , m_columns(columns)
    , m_json(QStringLiteral("["))
    , m_arrays(dialect == Dialect::PostgreSql ? columns.size() : 0)
{
}

void BoundRows::add(const QStringList &row)
{
    // Checked before anything is stored, so a refused row leaves the earlier ones intact.
    if (row.size() != m_columns.size())
        throw std::logic_error("BoundRows: row does not match the columns");
    if (m_dialect == Dialect::PostgreSql) {
        for (qsizetype c = 0; c < row.size(); ++c)
            m_arrays[c] << (row.at(c).isNull() ? Query::nullText() : QVariant(row.at(c)));
    } else {
        m_json += m_rows == 0 ? QLatin1String("[") : QLatin1String(",[");
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0)
                m_json += QLatin1Char(',');
            appendJson(m_json, row.at(c));
        }
        m_json += QLatin1Char(']');
    }
    ++m_rows;
}

QString BoundRows::relation(const QString &alias) const
{
    QStringList parts;
    if (m_dialect == Dialect::PostgreSql) {
        for (qsizetype c = 0; c < m_columns.size(); ++c)
            parts << QStringLiteral("CAST(? AS text[])");
        return QStringLiteral("unnest(%1) AS %2 (%3)").arg(parts.join(QLatin1String(", ")), alias, m_columns.join(QLatin1String(", ")));
    }
    // Each element of the outer array is one row, and ->> picks its value by position. Columns A
    // and B under alias r give (SELECT value ->> 0 AS A, value ->> 1 AS B FROM json_each(?)) AS r.
    for (qsizetype c = 0; c < m_columns.size(); ++c)
        parts << QStringLiteral("value ->> %1 AS %2").arg(c).arg(m_columns.at(c));
    return QStringLiteral("(SELECT %1 FROM json_each(?)) AS %2").arg(parts.join(QLatin1String(", ")), alias);
}

void BoundRows::bindTo(Query &query) const
{
    if (m_dialect == Dialect::PostgreSql) {
        for (const QVariantList &column : m_arrays)
            query.bind(textArrayLiteral(column));
    } else {
        // The closing bracket goes on a copy, so more rows may be added afterwards; with no rows
        // the text is [], which yields an empty relation.
        query.bind(QString(m_json + QLatin1Char(']')));
    }
}

} // namespace Storage
