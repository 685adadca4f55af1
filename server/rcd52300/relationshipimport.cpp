#include "relationshipimport.h"

#include "bulkinsert.h"
#include "messages.h"
#include "query.h"

#include <algorithm>

namespace Rcd52300 {

using Storage::Database;
using Storage::Query;

namespace {

const QString loaded = QStringLiteral("RELACIMPORTADA");
// The type the loaded rows of defaults carry: the default level, as GetCodImposto names it.
const QString defaultLevel = QStringLiteral("I");

// Where the rows of one type go: a participant table's relationships, or the defaults.
struct Target {
    QString letter;
    QString table;
    QString match; // R, the stored relationship, is the one of T, the file's row
    QStringList columns;
    QStringList values;
};

QVector<Target> targets()
{
    QVector<Target> out{{defaultLevel, QStringLiteral("RELACCODRECIMP"), QStringLiteral("R.CDIMPOSTO = T.CDIMPOSTO"),
                         {QStringLiteral("CDIMPOSTO"), QStringLiteral("CDRECEITA")},
                         {QStringLiteral("T.CDIMPOSTO"), QStringLiteral("T.CDRECEITA")}}};
    for (const ParticipantKind *kind : ParticipantKind::all())
        out.push_back({kind->letter, QStringLiteral("RELACCODRECPART"),
                       QStringLiteral("R.%1 = T.CODPART AND R.CDIMPOSTO = T.CDIMPOSTO").arg(kind->codeColumn),
                       {QStringLiteral("IDTIPO"), kind->codeColumn, QStringLiteral("CDIMPOSTO"), QStringLiteral("CDRECEITA")},
                       {QStringLiteral("T.IDTIPO"), QStringLiteral("T.CODPART"), QStringLiteral("T.CDIMPOSTO"),
                        QStringLiteral("T.CDRECEITA")}});
    return out;
}

// A check the methods make, as a condition on T that holds for the rows that fail it; in
// the order the methods make them, so each row reports what a call would.
struct Check {
    QString failing;
    QString message;
};

QVector<Check> checks()
{
    QVector<Check> out;
    for (const ParticipantKind *kind : ParticipantKind::all())
        out.push_back({QStringLiteral("T.IDTIPO = '%1' AND NOT EXISTS (SELECT 1 FROM %2 P WHERE P.%3 = T.CODPART)")
                           .arg(kind->letter, kind->table, kind->codeColumn),
                       Messages::participantUnknown()});
    out.push_back({QStringLiteral("NOT EXISTS (SELECT 1 FROM IMPOSTO I WHERE I.CDIMPOSTO = T.CDIMPOSTO)"), Messages::taxUnknown()});
    out.push_back({QStringLiteral("NOT EXISTS (SELECT 1 FROM RECEITACONTR C "
                                  "WHERE C.CDIMPOSTO = T.CDIMPOSTO AND C.CDRECEITACONTR = T.CDRECEITA)"),
                   Messages::revenueCodeUnknown()});
    return out;
}

class Import {
public:
    Import(Database &db, const RelationshipFile &file) : m_db(db), m_file(file) {}

    ImportReport run(ImportMode mode)
    {
        m_report = {};
        m_report.errors = m_file.errors();
        m_db.execute(QStringLiteral("CREATE TEMP TABLE %1 (LINHA INTEGER NOT NULL, IDTIPO VARCHAR(1) NOT NULL, "
                                    "CODPART VARCHAR(21), CDIMPOSTO VARCHAR(2) NOT NULL, "
                                    "CDRECEITA VARCHAR(4) NOT NULL)").arg(loaded));
        load();
        for (const Check &check : checks())
            takeOut(check);
        std::stable_sort(m_report.errors.begin(), m_report.errors.end(),
                         [](const RowError &a, const RowError &b) { return a.line < b.line; });
        for (const Target &target : targets())
            count(target);
        if (mode == ImportMode::Store && m_report.errors.empty()) {
            for (const Target &target : targets())
                store(target);
            m_report.stored = true;
        }
        m_db.execute(QStringLiteral("DROP TABLE %1").arg(loaded));
        return m_report;
    }

private:
    void load()
    {
        Storage::BulkInsert insert(m_db, loaded,
                                   {QStringLiteral("LINHA"), QStringLiteral("IDTIPO"), QStringLiteral("CODPART"),
                                    QStringLiteral("CDIMPOSTO"), QStringLiteral("CDRECEITA")});
        for (const RelationshipRow &row : m_file.rows())
            insert.add({row.line, row.kind ? row.kind->letter : defaultLevel, row.kind ? QVariant(row.code) : Query::nullText(), row.tax,
                        row.revenueCode});
        insert.finish();
        // Without it every join below would scan the loaded rows once per stored one.
        m_db.execute(QStringLiteral("CREATE INDEX %1_CHAVE ON %1 (IDTIPO, CODPART, CDIMPOSTO)").arg(loaded));
    }

    // Reports the rows that fail the check and drops them, so they count nowhere else.
    void takeOut(const Check &check)
    {
        Query failing(m_db, QStringLiteral("SELECT LINHA FROM %1 T WHERE %2").arg(loaded, check.failing));
        failing.exec();
        bool any = false;
        while (failing.next()) {
            m_report.errors.push_back({failing.value(0).toInt(), check.message});
            any = true;
        }
        if (any)
            Query(m_db, QStringLiteral("DELETE FROM %1 AS T WHERE %2").arg(loaded, check.failing)).exec();
    }

    void count(const Target &target)
    {
        Query counts(m_db, QStringLiteral("SELECT COUNT(*), "
                                          "COALESCE(SUM(CASE WHEN R.CDRECEITA = T.CDRECEITA THEN 1 ELSE 0 END), 0), "
                                          "COALESCE(SUM(CASE WHEN R.CDRECEITA <> T.CDRECEITA THEN 1 ELSE 0 END), 0) "
                                          "FROM %1 T LEFT JOIN %2 R ON %3 WHERE T.IDTIPO = ?")
                               .arg(loaded, target.table, target.match));
        counts.bind(target.letter).exec();
        counts.next();
        const qint64 all = counts.value(0).toLongLong();
        const qint64 same = counts.value(1).toLongLong();
        const qint64 other = counts.value(2).toLongLong();
        m_report.unchanged += same;
        m_report.changes += other;
        m_report.inserts += all - same - other;
    }

    void store(const Target &target)
    {
        Query update(m_db, QStringLiteral("UPDATE %1 AS R SET CDRECEITA = T.CDRECEITA FROM %2 T "
                                          "WHERE T.IDTIPO = ? AND %3 AND R.CDRECEITA <> T.CDRECEITA")
                               .arg(target.table, loaded, target.match));
        update.bind(target.letter).exec();
        Query insert(m_db, QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 T "
                                          "WHERE T.IDTIPO = ? AND NOT EXISTS (SELECT 1 FROM %1 R WHERE %5)")
                               .arg(target.table, target.columns.join(QLatin1String(", ")),
                                    target.values.join(QLatin1String(", ")), loaded, target.match));
        insert.bind(target.letter).exec();
    }

    Database &m_db;
    const RelationshipFile &m_file;
    ImportReport m_report;
};

} // namespace

ImportReport importRelationships(Database &db, const QString &path, ImportMode mode)
{
    const RelationshipFile file = RelationshipFile::read(Csv::readFile(path));
    Import import(db, file);
    ImportReport report;
    db.inTransaction(mode == ImportMode::Store ? Storage::Access::Write : Storage::Access::Read,
                     [&] { report = import.run(mode); });
    return report;
}

} // namespace Rcd52300
