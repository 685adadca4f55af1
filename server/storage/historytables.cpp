#include "historytables.h"

#include "schema.h"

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

QString fill(const Watched &change, const QString &oldRow, const QString &newRow)
{
    return QString::fromLatin1(change.values).replace(QLatin1String("{OLD}"), oldRow).replace(QLatin1String("{NEW}"), newRow);
}

// SQLite: a row trigger per change; who comes from the one row of HISTCONTEXTO a call writes
// at its start and removes at its end, inside its transaction (SQLite has one writer at a time).
void createSqlite(Database &db)
{
    db.execute(QStringLiteral("CREATE TABLE HISTCONTEXTO (CDUSUARIO VARCHAR(64) NOT NULL, IDLOCAL VARCHAR(1) NOT NULL, "
                              "DSORIGEM VARCHAR(64) NOT NULL, NMMETODO VARCHAR(40) NOT NULL)"));
    for (const Watched &change : watched) {
        db.execute(QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 BEGIN INSERT INTO HISTORICO (%4) "
                                  "SELECT strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), COALESCE(C.CDUSUARIO, 'externo'), "
                                  "COALESCE(C.IDLOCAL, 'N'), COALESCE(C.DSORIGEM, ''), COALESCE(C.NMMETODO, ''), '%5', %6 "
                                  "FROM (SELECT 1) LEFT JOIN HISTCONTEXTO C; END")
                       .arg(QLatin1String(change.name), QLatin1String(change.event), QLatin1String(change.table),
                            columns(), QLatin1String(change.op), fill(change, QStringLiteral("OLD"), QStringLiteral("NEW"))));
    }
    for (const char *event : {"UPDATE", "DELETE"}) {
        db.execute(QStringLiteral("CREATE TRIGGER HISTORICO_SEM_%1 BEFORE %1 ON HISTORICO BEGIN SELECT RAISE(ABORT, '%2'); END")
                       .arg(QLatin1String(event), refusal()));
    }
}

// PostgreSQL: a statement trigger per change, over the statement's transition tables, so a
// batch of a hundred thousand rows writes its history in one INSERT. Who comes from settings
// the call makes local to its transaction (rcd.usuario and the others).
void createPostgreSql(Database &db)
{
    const QString setting = QStringLiteral("NULLIF(current_setting('rcd.%1', true), '')");
    const QString context = QStringLiteral("to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), "
                                           "COALESCE(%1, 'externo:' || session_user), COALESCE(%2, 'N'), COALESCE(%3, ''), COALESCE(%4, '')")
                                .arg(setting.arg(QLatin1String("usuario")), setting.arg(QLatin1String("local")),
                                     setting.arg(QLatin1String("origem")), setting.arg(QLatin1String("metodo")));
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
                       .arg(QLatin1String(change.name), columns(), context, QLatin1String(change.op),
                            fill(change, QStringLiteral("A"), QStringLiteral("N")), from, order));
        const QString transitions = update ? QStringLiteral("OLD TABLE AS ANTIGOS NEW TABLE AS NOVOS")
                                           : inserted ? QStringLiteral("NEW TABLE AS NOVOS") : QStringLiteral("OLD TABLE AS ANTIGOS");
        db.execute(QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 REFERENCING %4 FOR EACH STATEMENT EXECUTE FUNCTION %1()")
                       .arg(QLatin1String(change.name), QLatin1String(change.event), QLatin1String(change.table), transitions));
    }
    db.execute(QStringLiteral("CREATE FUNCTION HISTORICO_SEM_ALTERACAO() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                              "RAISE EXCEPTION '%1'; END $$")
                   .arg(refusal()));
    db.execute(QStringLiteral("CREATE TRIGGER HISTORICO_SEM_ALTERACAO BEFORE UPDATE OR DELETE ON HISTORICO "
                              "FOR EACH ROW EXECUTE FUNCTION HISTORICO_SEM_ALTERACAO()"));
    db.execute(QStringLiteral("CREATE TRIGGER HISTORICO_SEM_TRUNCATE BEFORE TRUNCATE ON HISTORICO "
                              "FOR EACH STATEMENT EXECUTE FUNCTION HISTORICO_SEM_ALTERACAO()"));
    db.execute(QStringLiteral("REVOKE UPDATE, DELETE, TRUNCATE ON HISTORICO FROM PUBLIC"));
}

} // namespace

QString columns()
{
    return QStringLiteral("DTALTERACAO, CDUSUARIO, IDLOCAL, DSORIGEM, NMMETODO, IDOPERACAO, CDIMPOSTO, IDTIPO, CODPART, "
                          "CDRECEITAANT, CDRECEITANOVA");
}

QString refusal()
{
    return QStringLiteral("O histórico de alterações não pode ser alterado nem apagado.");
}

void create(Database &db)
{
    db.execute(QStringLiteral(R"(CREATE TABLE HISTORICO (
        NRSEQHIST %1,
        DTALTERACAO VARCHAR(30) NOT NULL,
        CDUSUARIO VARCHAR(100) NOT NULL,
        IDLOCAL VARCHAR(1) NOT NULL CHECK (IDLOCAL IN ('S', 'N')),
        DSORIGEM VARCHAR(64) NOT NULL,
        NMMETODO VARCHAR(40) NOT NULL,
        IDOPERACAO VARCHAR(1) NOT NULL CHECK (IDOPERACAO IN ('I', 'U', 'D')),
        CDIMPOSTO VARCHAR(2) NOT NULL,
        IDTIPO VARCHAR(1),
        CODPART VARCHAR(21),
        CDRECEITAANT VARCHAR(4),
        CDRECEITANOVA VARCHAR(4)
    ))")
                   .arg(Schema::sequenceColumn(db.dialect())));
    if (db.dialect() == Dialect::Sqlite)
        createSqlite(db);
    else
        createPostgreSql(db);
}

} // namespace Storage::HistoryTables
