#include "batchsuppliers.h"

#include "testserver.h"

#include <QSqlError>
#include <QSqlQuery>

namespace BatchSuppliers {

bool add(TestServer &server, int count)
{
    const QString suppliers = server.backend() == TestBackend::PostgreSql
        ? QStringLiteral("INSERT INTO FORNECEDOR (CDFORNECED, NMRAZSOCFORN) SELECT 'K' || lpad(i::text, 6, '0'), "
                         "'Fornecedor de carga ' || i FROM generate_series(1, %1) AS i")
        : QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                         "INSERT INTO FORNECEDOR (CDFORNECED, NMRAZSOCFORN) "
                         "SELECT 'K' || substr('000000' || i, -6), 'Fornecedor de carga ' || i FROM n");
    QSqlQuery query(server.database());
    if (!query.exec(suppliers.arg(count))) {
        qWarning("%s", qPrintable(query.lastError().text()));
        return false;
    }
    return true;
}

QString list(int count)
{
    QString text = QStringLiteral("_");
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("K%1_").arg(i, 6, 10, QLatin1Char('0'));
    return text;
}

} // namespace BatchSuppliers
