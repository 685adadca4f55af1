#include "relationshipimport.h"

#include "boundrows.h"
#include "messages.h"
#include "query.h"

#include <QSet>
#include <algorithm>

namespace Rcd52300 {

using Storage::BoundRows;
using Storage::Database;
using Storage::Query;

namespace {

// A check the methods make, as a condition on T, the file's row, that holds for the rows that
// fail it.
struct Check {
    QString failing;
    QString message;
};

// Where the rows of one type go: a participant table's relationships, or the defaults; and
// what the methods check of such a row, in the order they check it, so each row reports what
// a call would.
struct Target {
    const ParticipantKind *kind; // null: the defaults
    QString table;
    QString match; // R, the stored relationship, is the one of T, the file's row
    QStringList columns;
    QStringList values; // "?" for the type, bound
    QVector<Check> checks;
};

QVector<Check> codeChecks()
{
    return {{QStringLiteral("NOT EXISTS (SELECT 1 FROM IMPOSTO I WHERE I.CDIMPOSTO = T.CDIMPOSTO)"), Messages::taxUnknown()},
            {QStringLiteral("NOT EXISTS (SELECT 1 FROM RECEITACONTR C "
                            "WHERE C.CDIMPOSTO = T.CDIMPOSTO AND C.CDRECEITACONTR = T.CDRECEITA)"),
             Messages::revenueCodeUnknown()}};
}

QVector<Target> targets()
{
    QVector<Target> out{{nullptr, QStringLiteral("RELACCODRECIMP"), QStringLiteral("R.CDIMPOSTO = T.CDIMPOSTO"),
                         {QStringLiteral("CDIMPOSTO"), QStringLiteral("CDRECEITA")},
                         {QStringLiteral("T.CDIMPOSTO"), QStringLiteral("T.CDRECEITA")},
                         codeChecks()}};
    for (const ParticipantKind *kind : ParticipantKind::all())
        out.push_back({kind, QStringLiteral("RELACCODRECPART"),
                       QStringLiteral("R.%1 = T.CODPART AND R.CDIMPOSTO = T.CDIMPOSTO").arg(kind->codeColumn),
                       {QStringLiteral("IDTIPO"), kind->codeColumn, QStringLiteral("CDIMPOSTO"), QStringLiteral("CDRECEITA")},
                       {QStringLiteral("CAST(? AS VARCHAR(1))"), QStringLiteral("T.CODPART"), QStringLiteral("T.CDIMPOSTO"),
                        QStringLiteral("T.CDRECEITA")},
                       QVector<Check>{{QStringLiteral("NOT EXISTS (SELECT 1 FROM %1 P WHERE P.%2 = T.CODPART)")
                                           .arg(kind->table, kind->codeColumn),
                                       Messages::participantUnknown()}}
                           + codeChecks()});
    return out;
}

struct Counts {
    qint64 inserts = 0;
    qint64 changes = 0;
    qint64 unchanged = 0;
};

// The file's rows of one target, handed to each statement as one relation T.
class TargetImport {
public:
    TargetImport(Database &db, const Target &target, std::vector<const RelationshipRow *> rows)
        : m_db(db)
        , m_target(target)
        , m_rows(std::move(rows))
        , m_bound(bind(m_rows))
    {
    }

    // The rows that fail a check, each with the first check it fails; they count nowhere else.
    std::vector<RowError> faults()
    {
        QStringList cases;
        for (int c = 0; c < m_target.checks.size(); ++c)
            cases << QStringLiteral("WHEN %1 THEN %2").arg(m_target.checks.at(c).failing).arg(c);
        Query query(m_db, QStringLiteral("SELECT LINHA, FALHA FROM (SELECT T.LINHA, CASE %1 END AS FALHA FROM %2) AS F "
                                         "WHERE FALHA IS NOT NULL")
                              .arg(cases.join(QLatin1Char(' ')), m_bound.relation(QStringLiteral("T"))));
        m_bound.bindTo(query);
        query.exec();
        std::vector<RowError> out;
        QSet<int> failed;
        while (query.next()) {
            const int line = query.value(0).toInt();
            out.push_back({line, m_target.checks.at(query.value(1).toInt()).message});
            failed.insert(line);
        }
        if (!failed.isEmpty()) {
            std::erase_if(m_rows, [&](const RelationshipRow *row) { return failed.contains(row->line); });
            m_bound = bind(m_rows);
        }
        return out;
    }

    // What storing the rows would do, storing nothing.
    Counts count()
    {
        Query query(m_db, QStringLiteral("SELECT COUNT(*), "
                                         "COALESCE(SUM(CASE WHEN R.CDRECEITA = T.CDRECEITA THEN 1 ELSE 0 END), 0), "
                                         "COALESCE(SUM(CASE WHEN R.CDRECEITA <> T.CDRECEITA THEN 1 ELSE 0 END), 0) "
                                         "FROM %1 LEFT JOIN %2 R ON %3")
                              .arg(m_bound.relation(QStringLiteral("T")), m_target.table, m_target.match));
        m_bound.bindTo(query);
        query.exec();
        query.next();
        const qint64 same = query.value(1).toLongLong();
        const qint64 other = query.value(2).toLongLong();
        return {query.value(0).toLongLong() - same - other, other, same};
    }

    // Stores the rows: the relationships already there change their revenue code, the others
    // are inserted; the statements' own counts are the report's.
    Counts store()
    {
        Counts counts;
        Query update(m_db, QStringLiteral("UPDATE %1 AS R SET CDRECEITA = T.CDRECEITA FROM %2 WHERE %3 AND R.CDRECEITA <> T.CDRECEITA")
                               .arg(m_target.table, m_bound.relation(QStringLiteral("T")), m_target.match));
        m_bound.bindTo(update);
        update.exec();
        counts.changes = update.rowsAffected();
        // The rows already stored were just updated; the key rules skip them here. (SQLite
        // reads "ON CONFLICT" after a FROM without WHERE as a join constraint.)
        Query insert(m_db, QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 WHERE 1 = 1 ON CONFLICT DO NOTHING")
                               .arg(m_target.table, m_target.columns.join(QLatin1String(", ")),
                                    m_target.values.join(QLatin1String(", ")), m_bound.relation(QStringLiteral("T"))));
        if (m_target.kind)
            insert.bind(m_target.kind->letter);
        m_bound.bindTo(insert);
        insert.exec();
        counts.inserts = insert.rowsAffected();
        counts.unchanged = qint64(m_rows.size()) - counts.inserts - counts.changes;
        return counts;
    }

private:
    BoundRows bind(const std::vector<const RelationshipRow *> &rows) const
    {
        BoundRows bound(m_db.dialect(), {QStringLiteral("LINHA"), QStringLiteral("CODPART"), QStringLiteral("CDIMPOSTO"),
                                         QStringLiteral("CDRECEITA")});
        for (const RelationshipRow *row : rows)
            bound.add({QString::number(row->line), m_target.kind ? row->code : QString(), row->tax, row->revenueCode});
        return bound;
    }

    Database &m_db;
    const Target &m_target;
    std::vector<const RelationshipRow *> m_rows;
    BoundRows m_bound;
};

class Import {
public:
    Import(Database &db, const RelationshipFile &file) : m_db(db), m_file(file) {}

    ImportReport run(ImportMode mode)
    {
        ImportReport report;
        report.errors = m_file.errors();
        // Statistics can lag a bulk change just made (another import, a batch registration):
        // PostgreSQL would then plan the joins below for tables it takes for empty, as nested
        // loops that read them whole once per row.
        if (m_db.dialect() == Storage::Dialect::PostgreSql)
            m_db.execute(QStringLiteral("ANALYZE RELACCODRECPART, RELACCODRECIMP, FORNECEDOR, CLIENTE, FILIAL"));
        const QVector<Target> all = targets();
        std::vector<std::unique_ptr<TargetImport>> imports;
        for (const Target &target : all) {
            std::vector<const RelationshipRow *> rows;
            for (const RelationshipRow &row : m_file.rows())
                if (row.kind == target.kind)
                    rows.push_back(&row);
            if (rows.empty())
                continue;
            imports.push_back(std::make_unique<TargetImport>(m_db, target, std::move(rows)));
            const std::vector<RowError> faults = imports.back()->faults();
            report.errors.insert(report.errors.end(), faults.begin(), faults.end());
        }
        std::stable_sort(report.errors.begin(), report.errors.end(),
                         [](const RowError &a, const RowError &b) { return a.line < b.line; });
        report.stored = mode == ImportMode::Store && report.errors.empty();
        for (const std::unique_ptr<TargetImport> &import : imports) {
            const Counts counts = report.stored ? import->store() : import->count();
            report.inserts += counts.inserts;
            report.changes += counts.changes;
            report.unchanged += counts.unchanged;
        }
        return report;
    }

private:
    Database &m_db;
    const RelationshipFile &m_file;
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
