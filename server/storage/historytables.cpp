#include "storage/historytables.h"

#include "storage/query.h"
#include "storage/schema.h"

#include <algorithm>

namespace Storage::HistoryTables {

namespace {

// One history change: its operation, the table it watches, and what the history row takes from
// the changed row ("{OLD}" and "{NEW}" stand for the old and the new row).
struct Watched {
    const char *name;
    const char *op;     // I, U, D
    const char *event;  // INSERT, UPDATE, DELETE
    const char *table;
    const char *values; // CDIMPOSTO, IDTIPO, CODPART, CDRECEITAANT, CDRECEITANOVA
};

const Watched watched[] = {
    {"HIST_IMP_I", "I", "INSERT", "RELACCODRECIMP", "{NEW}.CDIMPOSTO, NULL, NULL, NULL, {NEW}.CDRECEITA"},
    {"HIST_IMP_U", "U", "UPDATE", "RELACCODRECIMP", "{NEW}.CDIMPOSTO, NULL, NULL, {OLD}.CDRECEITA, {NEW}.CDRECEITA"},
    {"HIST_IMP_D", "D", "DELETE", "RELACCODRECIMP", "{OLD}.CDIMPOSTO, NULL, NULL, {OLD}.CDRECEITA, NULL"},
    {"HIST_PART_I", "I", "INSERT", "RELACCODRECPART",
     "{NEW}.CDIMPOSTO, {NEW}.IDTIPO, COALESCE({NEW}.CDFORNECED, {NEW}.CDCLIENTE, {NEW}.CDFILIAL), NULL, {NEW}.CDRECEITA"},
    {"HIST_PART_U", "U", "UPDATE", "RELACCODRECPART",
     "{NEW}.CDIMPOSTO, {NEW}.IDTIPO, COALESCE({NEW}.CDFORNECED, {NEW}.CDCLIENTE, {NEW}.CDFILIAL), {OLD}.CDRECEITA, {NEW}.CDRECEITA"},
    {"HIST_PART_D", "D", "DELETE", "RELACCODRECPART",
     "{OLD}.CDIMPOSTO, {OLD}.IDTIPO, COALESCE({OLD}.CDFORNECED, {OLD}.CDCLIENTE, {OLD}.CDFILIAL), {OLD}.CDRECEITA, NULL"},
};

const char *const changeColumns = "NRCHAMADA, IDOPERACAO, CDIMPOSTO, IDTIPO, CODPART, CDRECEITAANT, CDRECEITANOVA";

QString fill(const Watched &change, const QString &oldRow, const QString &newRow)
{
    return QString::fromLatin1(change.values).replace(QLatin1String("{OLD}"), oldRow).replace(QLatin1String("{NEW}"), newRow);
}

// SQLite: the history rows of a change, the call's number taken from the one row of HISTATUAL
// (0 outside a call; SQLite has one writer at a time).
QString sqliteHistoryRows(const Watched &change, const QString &oldRow, const QString &newRow)
{
    return QStringLiteral("INSERT INTO HISTORICO (%1) SELECT NRCHAMADA, '%2', %3 FROM HISTATUAL")
        .arg(QLatin1String(changeColumns), QLatin1String(change.op), fill(change, oldRow, newRow));
}

// SQLite: a row trigger per change.
void createSqlite(Database &db)
{
    db.execute(QStringLiteral("CREATE TABLE HISTATUAL (NRCHAMADA INTEGER NOT NULL)"));
    db.execute(QStringLiteral("INSERT INTO HISTATUAL (NRCHAMADA) VALUES (0)"));
    for (const Watched &change : watched) {
        db.execute(QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 BEGIN %4; END")
                       .arg(QLatin1String(change.name), QLatin1String(change.event), QLatin1String(change.table),
                            sqliteHistoryRows(change, QStringLiteral("OLD"), QStringLiteral("NEW"))));
    }
    for (const char *table : {"HISTORICO", "HISTCHAMADA"}) {
        for (const char *event : {"UPDATE", "DELETE"}) {
            db.execute(QStringLiteral("CREATE TRIGGER %1_SEM_%2 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, '%3'); END")
                           .arg(QLatin1String(table), QLatin1String(event), refusal()));
        }
    }
}

// PostgreSQL: a statement trigger per change, over the statement's transition tables, so a
// batch of a hundred thousand rows writes its history in one INSERT. The call's number comes
// from a setting the call makes local to its transaction (rcd.chamada).
void createPostgreSql(Database &db)
{
    const QString call = QStringLiteral("COALESCE(NULLIF(current_setting('rcd.chamada', true), '')::BIGINT, 0)");
    for (const Watched &change : watched) {
        const bool update = QLatin1String(change.op) == QLatin1String("U");
        const bool inserted = QLatin1String(change.op) == QLatin1String("I");
        const QString key = QLatin1String(change.table) == QLatin1String("RELACCODRECIMP") ? QStringLiteral("CDIMPOSTO")
                                                                                          : QStringLiteral("NRSEQCDRECPART");
        const QString from = update ? QStringLiteral("ANTIGOS A JOIN NOVOS N ON N.%1 = A.%1").arg(key)
                                    : inserted ? QStringLiteral("NOVOS N") : QStringLiteral("ANTIGOS A");
        const QString order = (inserted || update ? QStringLiteral("N.") : QStringLiteral("A.")) + key;
        db.execute(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                  "INSERT INTO HISTORICO (%2) SELECT %3, '%4', %5 FROM %6 ORDER BY %7; RETURN NULL; END $$")
                       .arg(QLatin1String(change.name), QLatin1String(changeColumns), call, QLatin1String(change.op),
                            fill(change, QStringLiteral("A"), QStringLiteral("N")), from, order));
        const QString transitions = update ? QStringLiteral("OLD TABLE AS ANTIGOS NEW TABLE AS NOVOS")
                                           : inserted ? QStringLiteral("NEW TABLE AS NOVOS") : QStringLiteral("OLD TABLE AS ANTIGOS");
        db.execute(QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 REFERENCING %4 FOR EACH STATEMENT EXECUTE FUNCTION %1()")
                       .arg(QLatin1String(change.name), QLatin1String(change.event), QLatin1String(change.table), transitions));
    }
    db.execute(QStringLiteral("CREATE FUNCTION HISTORICO_SEM_ALTERACAO() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                              "RAISE EXCEPTION '%1'; END $$")
                   .arg(refusal()));
    for (const char *table : {"HISTORICO", "HISTCHAMADA"}) {
        db.execute(QStringLiteral("CREATE TRIGGER %1_SEM_ALTERACAO BEFORE UPDATE OR DELETE ON %1 "
                                  "FOR EACH ROW EXECUTE FUNCTION HISTORICO_SEM_ALTERACAO()").arg(QLatin1String(table)));
        db.execute(QStringLiteral("CREATE TRIGGER %1_SEM_TRUNCATE BEFORE TRUNCATE ON %1 "
                                  "FOR EACH STATEMENT EXECUTE FUNCTION HISTORICO_SEM_ALTERACAO()").arg(QLatin1String(table)));
        db.execute(QStringLiteral("REVOKE UPDATE, DELETE, TRUNCATE ON %1 FROM PUBLIC").arg(QLatin1String(table)));
    }
}

// A numbering key of a table never deleted from: on SQLite the plain row number, which is
// never reused while no row goes (AUTOINCREMENT would cost a write per row).
QString appendOnlyKey(SqlDialect dialect)
{
    return dialect == SqlDialect::Sqlite ? QStringLiteral("INTEGER PRIMARY KEY") : Schema::sequenceColumn(dialect);
}

} // namespace

QString columns()
{
    return QStringLiteral("C.DTALTERACAO, C.CDUSUARIO, C.IDLOCAL, C.DSORIGEM, C.NMMETODO, H.IDOPERACAO, H.CDIMPOSTO, H.IDTIPO, "
                          "H.CODPART, H.CDRECEITAANT, H.CDRECEITANOVA");
}

QString source()
{
    return QStringLiteral("HISTORICO H JOIN HISTCHAMADA C ON C.NRCHAMADA = H.NRCHAMADA");
}

QString refusal()
{
    return QStringLiteral("O histórico de alterações não pode ser alterado nem apagado.");
}

qint64 insertRelationships(Database &db, const std::function<qint64()> &insert)
{
    if (db.dialect() == SqlDialect::PostgreSql)
        return insert();
    const Watched &change = *std::find_if(std::begin(watched), std::end(watched),
                                          [](const Watched &w) { return qstrcmp(w.name, "HIST_PART_I") == 0; });
    // Without its trigger the schema records no insert, and neither does this.
    Query trigger(db, QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'trigger' AND name = ?"));
    trigger.bind(QLatin1String(change.name)).exec();
    if (!trigger.next())
        return insert();
    // AUTOINCREMENT numbers every new row above every number the table ever held.
    Query highest(db, QStringLiteral("SELECT COALESCE(MAX(NRSEQCDRECPART), 0) FROM RELACCODRECPART"));
    highest.exec();
    const qint64 before = highest.next() ? highest.value(0).toLongLong() : 0;
    qint64 inserted = 0;
    db.withoutTriggers([&] { inserted = insert(); });
    if (inserted == 0)
        return 0;
    Query(db, sqliteHistoryRows(change, QString(), QStringLiteral("N"))
                  + QStringLiteral(", RELACCODRECPART N WHERE N.NRSEQCDRECPART > ? ORDER BY N.NRSEQCDRECPART"))
        .bind(before)
        .exec();
    return inserted;
}

void create(Database &db)
{
    db.execute(QStringLiteral(R"(CREATE TABLE HISTCHAMADA (
        NRCHAMADA %1,
        DTALTERACAO VARCHAR(30) NOT NULL,
        CDUSUARIO VARCHAR(100) NOT NULL,
        IDLOCAL VARCHAR(1) NOT NULL CHECK (IDLOCAL IN ('S', 'N')),
        DSORIGEM VARCHAR(64) NOT NULL,
        NMMETODO VARCHAR(40) NOT NULL
    ))")
                   .arg(appendOnlyKey(db.dialect())));
    // The changes made outside any call of the server.
    db.execute(QStringLiteral("INSERT INTO HISTCHAMADA (NRCHAMADA, DTALTERACAO, CDUSUARIO, IDLOCAL, DSORIGEM, NMMETODO) "
                              "VALUES (0, '', 'externo', 'N', '', '')"));
    // No foreign key to HISTCHAMADA: its check would cost a lookup per row of a batch, and only
    // the triggers write here, with the number of a call row written first.
    db.execute(QStringLiteral(R"(CREATE TABLE HISTORICO (
        NRSEQHIST %1,
        NRCHAMADA BIGINT NOT NULL,
        IDOPERACAO VARCHAR(1) NOT NULL CHECK (IDOPERACAO IN ('I', 'U', 'D')),
        CDIMPOSTO VARCHAR(2) NOT NULL,
        IDTIPO VARCHAR(1),
        CODPART VARCHAR(21),
        CDRECEITAANT VARCHAR(4),
        CDRECEITANOVA VARCHAR(4)
    ))")
                   .arg(appendOnlyKey(db.dialect())));
    if (db.dialect() == SqlDialect::Sqlite)
        createSqlite(db);
    else
        createPostgreSql(db);
}

} // namespace Storage::HistoryTables
