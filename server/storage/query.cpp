#include "query.h"

#include <QSqlError>

namespace Storage {

Query::Query(Database &db, const QString &sql)
    : m_db(db)
    , m_query(db.handle())
{
    m_query.setForwardOnly(true);
    if (!m_query.prepare(sql))
        throw DatabaseError::from(m_query.lastError(), m_db.dialect());
}

QVariant Query::nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

Query &Query::bind(const QVariant &value)
{
    m_query.addBindValue(value);
    return *this;
}

void Query::exec()
{
    if (!m_query.exec())
        throw DatabaseError::from(m_query.lastError(), m_db.dialect());
}

bool Query::next()
{
    if (m_query.next())
        return true;
    // next() also returns false on a failed fetch; SQLite can report busy here.
    if (m_query.lastError().isValid())
        throw DatabaseError::from(m_query.lastError(), m_db.dialect());
    return false;
}

} // namespace Storage
