#include "storage/query.h"

namespace Storage {

Query::Query(Database &db, const QString &sql)
    : m_statement(db.prepare(sql))
{
}

QVariant Query::nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

Query &Query::bind(const QVariant &value)
{
    m_statement->bind(value);
    return *this;
}

void Query::exec()
{
    m_statement->exec();
}

bool Query::next()
{
    return m_statement->next();
}

} // namespace Storage
