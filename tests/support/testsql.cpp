#include "testsql.h"

#include <QSqlError>
#include <QSqlQuery>

bool execOrWarn(QSqlDatabase db, const QString &sql)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    return false;
}
