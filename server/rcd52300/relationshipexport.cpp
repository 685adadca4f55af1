#include "relationshipexport.h"

#include "csv.h"
#include "query.h"
#include "relationshipfile.h"

#include <QSaveFile>

namespace Rcd52300 {

using Storage::Query;

qint64 exportRelationships(Storage::Database &db, const QString &path)
{
    // One snapshot, read whole before writing, since a busy database runs the read again.
    std::vector<QStringList> rows;
    db.inTransaction(Storage::Access::Read, [&] {
        rows.clear();
        Query query(db, QStringLiteral(
            "SELECT '', '', CDIMPOSTO, CDRECEITA, 0, '' FROM RELACCODRECIMP "
            "UNION ALL "
            "SELECT IDTIPO, COALESCE(CDFORNECED, CDCLIENTE, CDFILIAL), CDIMPOSTO, CDRECEITA, "
            "CASE IDTIPO WHEN 'F' THEN 1 WHEN 'C' THEN 2 ELSE 3 END, COALESCE(CDFORNECED, CDCLIENTE, CDFILIAL) "
            "FROM RELACCODRECPART ORDER BY 5, 6, 3"));
        query.exec();
        while (query.next())
            rows.push_back({query.text(0), query.text(1), query.text(2), query.text(3)});
    });

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Csv::Error(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(path, file.errorString()));
    Csv::Writer writer(file);
    writer.writeRow(RelationshipFile::header());
    for (const QStringList &row : rows)
        writer.writeRow(row);
    writer.finish();
    if (!file.commit())
        throw Csv::Error(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(path, file.errorString()));
    return qint64(rows.size());
}

} // namespace Rcd52300
