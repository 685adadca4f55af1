#include "bulkinsert.h"

#include "query.h"

#include <stdexcept>

namespace Storage {

namespace {

// Both databases take far more parameters per statement; this keeps statements small.
constexpr int maxParameters = 4000;

} // namespace

BulkInsert::BulkInsert(Database &db, const QString &table, const QStringList &columns)
    : m_db(db)
    , m_table(table)
    , m_columns(columns)
    , m_rowsPerStatement(qMax(1, maxParameters / int(columns.size())))
{
}

void BulkInsert::add(const QVector<QVariant> &row)
{
    if (row.size() != m_columns.size())
        throw std::logic_error("BulkInsert: row does not match the columns");
    m_pending += row;
    if (m_pending.size() >= m_rowsPerStatement * m_columns.size())
        flush();
}

void BulkInsert::finish()
{
    if (!m_pending.isEmpty())
        flush();
}

void BulkInsert::flush()
{
    const int rows = int(m_pending.size() / m_columns.size());
    const QString tuple = QLatin1Char('(') + QStringList(m_columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    QStringList tuples(rows, tuple);
    Query insert(m_db, QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                           .arg(m_table, m_columns.join(QLatin1Char(',')), tuples.join(QLatin1Char(','))));
    for (const QVariant &value : std::as_const(m_pending))
        insert.bind(value);
    insert.exec();
    m_pending.clear();
}

} // namespace Storage
