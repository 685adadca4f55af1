#include "relationshipimport.h"

#include "arrayliteral.h"
#include "bulkinsert.h"
#include "methodmessages.h"
#include "payloadfields.h"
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
                       QStringLiteral("R.%1 = T.CODPART AND R.CDIMPOSTO = T.CDIMPOSTO").arg(kind->codeField),
                       {QStringLiteral("IDTIPO"), kind->codeField, QStringLiteral("CDIMPOSTO"), QStringLiteral("CDRECEITA")},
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
                           .arg(kind->letter, kind->table, kind->codeField),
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
        // Statistics can lag a bulk change just made (another import, a batch registration):
        // PostgreSQL would then plan the joins below for tables it takes for empty, as nested
        // loops that read them whole once per row.
        if (m_db.dialect() == SqlDialect::PostgreSql)
            m_db.execute(QStringLiteral("ANALYZE RELACCODRECPART, RELACCODRECIMP, FORNECEDOR, CLIENTE, FILIAL"));
        m_db.execute(QStringLiteral("CREATE TEMP TABLE %1 (LINHA INTEGER NOT NULL, IDTIPO VARCHAR(1) NOT NULL, "
                                    "CODPART VARCHAR(%2), CDIMPOSTO VARCHAR(%3) NOT NULL, "
                                    "CDRECEITA VARCHAR(%4) NOT NULL)")
                         .arg(loaded).arg(ParticipantCodeWidth).arg(TaxCodeWidth).arg(RevenueCodeWidth));
        load();
        for (const Check &check : checks())
            takeOut(check);
        std::stable_sort(m_report.errors.begin(), m_report.errors.end(),
                         [](const RowError &a, const RowError &b) { return a.line < b.line; });
        std::vector<Counts> counts;
        for (const Target &target : targets())
            counts.push_back(count(target));
        if (mode == ImportMode::Store && m_report.errors.empty()) {
            for (int t = 0; t < int(counts.size()); ++t)
                store(targets().at(t), counts[t]);
            m_report.stored = true;
        }
        m_db.execute(QStringLiteral("DROP TABLE %1").arg(loaded));
        return m_report;
    }

private:
    void load()
    {
        const QStringList columns{QStringLiteral("LINHA"), QStringLiteral("IDTIPO"), QStringLiteral("CODPART"),
                                  QStringLiteral("CDIMPOSTO"), QStringLiteral("CDRECEITA")};
        if (m_db.dialect() == SqlDialect::PostgreSql) {
            // Each column as one array: a single statement, where rows of bound values would
            // cost PostgreSQL a parse per few hundred of them.
            std::vector<QVariantList> values(columns.size());
            for (const RelationshipRow &row : m_file.rows()) {
                values[0] << row.line;
                values[1] << typeOf(row);
                values[2] << codeOf(row);
                values[3] << row.tax;
                values[4] << row.revenueCode;
            }
            Query insert(m_db, QStringLiteral("INSERT INTO %1 (%2) SELECT * FROM unnest(CAST(? AS integer[]), "
                                              "CAST(? AS text[]), CAST(? AS text[]), CAST(? AS text[]), CAST(? AS text[]))")
                                   .arg(loaded, columns.join(QLatin1String(", "))));
            for (const QVariantList &column : values)
                insert.bind(Storage::textArrayLiteral(column));
            insert.exec();
        } else {
            Storage::BulkInsert insert(m_db, loaded, columns);
            for (const RelationshipRow &row : m_file.rows())
                insert.add({row.line, typeOf(row), codeOf(row), row.tax, row.revenueCode});
            insert.finish();
        }
        m_db.execute(QStringLiteral("CREATE INDEX %1_CHAVE ON %1 (IDTIPO, CODPART, CDIMPOSTO)").arg(loaded));
        // PostgreSQL never gathers statistics of a temporary table by itself; without them it
        // plans the joins below for a handful of rows and runs them as nested loops.
        if (m_db.dialect() == SqlDialect::PostgreSql)
            m_db.execute(QStringLiteral("ANALYZE %1").arg(loaded));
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

    // The loaded row's type, and its code (none for a default).
    static QVariant typeOf(const RelationshipRow &row) { return row.kind ? row.kind->letter : defaultLevel; }
    static QVariant codeOf(const RelationshipRow &row) { return row.kind ? QVariant(row.code) : Query::nullText(); }

    struct Counts {
        qint64 inserts = 0;
        qint64 changes = 0;
    };

    Counts count(const Target &target)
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
        return {all - same - other, other};
    }

    // Runs only the statements that have rows to write.
    void store(const Target &target, const Counts &counts)
    {
        if (counts.changes > 0)
            update(target);
        if (counts.inserts > 0)
            insert(target);
    }

    void update(const Target &target)
    {
        Query update(m_db, QStringLiteral("UPDATE %1 AS R SET CDRECEITA = T.CDRECEITA FROM %2 T "
                                          "WHERE T.IDTIPO = ? AND %3 AND R.CDRECEITA <> T.CDRECEITA")
                               .arg(target.table, loaded, target.match));
        update.bind(target.letter).exec();
    }

    void insert(const Target &target)
    {
        // The rows already stored were just updated; the key rules skip them here. (Asking
        // NOT EXISTS of the table being inserted into would read it anew for every row.)
        Query insert(m_db, QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 T WHERE T.IDTIPO = ? ON CONFLICT DO NOTHING")
                               .arg(target.table, target.columns.join(QLatin1String(", ")),
                                    target.values.join(QLatin1String(", ")), loaded));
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
    // The loaded rows are scratch: SQLite keeps them in memory instead of a temporary file.
    if (db.dialect() == SqlDialect::Sqlite)
        db.execute(QStringLiteral("PRAGMA temp_store = MEMORY"));
    db.inTransaction(mode == ImportMode::Store ? Storage::Access::Write : Storage::Access::Read,
                     [&] { report = import.run(mode); });
    return report;
}

} // namespace Rcd52300
