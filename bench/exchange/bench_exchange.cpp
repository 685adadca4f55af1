// The spreadsheet exchange at scale: 100,000 supplier relationships exported to a file and
// imported from one by rcd-appserver's subcommands, each timed as the administrator meets it
// (the whole process: start, open the database, read, check, store). The reference is
// SetRelacPartAuto "INS" of the same 100,000 rows through the running server (HTTP
// included), the one call the screens have for as many rows; the import's target is 2x that
// at most. Prints each figure beside its reference and the target.
//
// SQLite always; PostgreSQL on RCD_BENCH_PG_URL (postgresql://USER@HOST:PORT/DB of a cluster
// where databases may be created).

#include "bulkinsert.h"
#include "database.h"
#include "query.h"
#include "rpcclient.h"
#include "testserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int suppliers = 100000;
constexpr double importTarget = 2.0;
// Best of several runs: the machine is shared, and the best is the least disturbed.
constexpr int runs = 3;

QString code(int i)
{
    return QString::number(i).rightJustified(6, u'0');
}

class Bench {
public:
    Bench(const QString &name, TestServer &server) : m_name(name), m_server(server), m_client(server) {}

    void prepare();
    void measure();

private:
    double insertCallMs();
    double subcommandMs(const QStringList &arguments, const QByteArray &expected);
    void writeFile(const QString &path, const QString &revenueCode);
    void clearRelations();
    qint64 storedWith(const QString &revenueCode);
    void report(const char *operation, double ms, double referenceMs, const char *target);

    QString m_name;
    TestServer &m_server;
    RpcClient m_client;
    std::unique_ptr<Storage::Database> m_db;
    QTemporaryDir m_dir;
};

void Bench::prepare()
{
    m_db = std::make_unique<Storage::Database>(Storage::DatabaseUrl::parse(m_server.dbUrl()), QStringLiteral("bench"));
    m_db->open();
    m_db->inTransaction(Storage::Access::Write, [&] {
        m_db->execute(QStringLiteral("INSERT INTO IMPOSTO (CDIMPOSTO, NMIMPOSTO) VALUES ('01', 'IRRF')"));
        m_db->execute(QStringLiteral("INSERT INTO RECEITACONTR (CDIMPOSTO, CDRECEITACONTR, NMRECEITACONTR) VALUES "
                                     "('01', '1708', 'IRRF - Serviços profissionais'), ('01', '0588', 'IRRF - Sem vínculo')"));
        Storage::BulkInsert rows(*m_db, QStringLiteral("FORNECEDOR"),
                                 {QStringLiteral("CDFORNECED"), QStringLiteral("NMRAZSOCFORN"), QStringLiteral("IDTPIJURFORN")});
        for (int i = 1; i <= suppliers; ++i)
            rows.add({code(i), QStringLiteral("Fornecedor %1 Ltda").arg(i), QStringLiteral("J")});
        rows.finish();
    });
    if (m_db->dialect() == Storage::Dialect::PostgreSql)
        m_db->execute(QStringLiteral("VACUUM ANALYZE"));
}

void Bench::clearRelations()
{
    m_db->inTransaction(Storage::Access::Write, [&] { m_db->execute(QStringLiteral("DELETE FROM RELACCODRECPART")); });
    if (m_db->dialect() == Storage::Dialect::PostgreSql)
        m_db->execute(QStringLiteral("VACUUM ANALYZE RELACCODRECPART"));
}

qint64 Bench::storedWith(const QString &revenueCode)
{
    qint64 count = 0;
    m_db->inTransaction(Storage::Access::Read, [&] {
        Storage::Query query(*m_db, QStringLiteral("SELECT COUNT(*) FROM RELACCODRECPART WHERE CDRECEITA = ?"));
        query.bind(revenueCode).exec();
        query.next();
        count = query.value(0).toLongLong();
    });
    return count;
}

double Bench::insertCallMs()
{
    QElapsedTimer clock;
    clock.start();
    const RpcReply reply = m_client.call(QStringLiteral("SetRelacPartAuto"), {"01", "F", "_", "INS", "1708"});
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (!reply.ok())
        std::fprintf(stderr, "SetRelacPartAuto failed: %s\n", qPrintable(reply.describe()));
    return ms;
}

double Bench::subcommandMs(const QStringList &arguments, const QByteArray &expected)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(TestServer::serverProgram(), arguments + QStringList{QStringLiteral("--db"), m_server.dbUrl()});
    process.waitForFinished(600000);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const QByteArray out = process.readAllStandardOutput();
    if (process.exitCode() != 0 || !out.contains(expected))
        std::fprintf(stderr, "%s: %s%s\n", qPrintable(arguments.join(' ')), out.left(300).constData(),
                     process.readAllStandardError().left(300).constData());
    return ms;
}

void Bench::writeFile(const QString &path, const QString &revenueCode)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray content("\xEF\xBB\xBFIDTIPO;CODPART;CDIMPOSTO;CDRECEITA\r\n");
    for (int i = 1; i <= suppliers; ++i)
        content += "F;" + code(i).toLatin1() + ";01;" + revenueCode.toLatin1() + "\r\n";
    file.write(content);
}

void Bench::report(const char *operation, double ms, double referenceMs, const char *target)
{
    std::printf("%-10s %-40s %10.1f ms %10.1f ms %7.2fx  %s\n", qPrintable(m_name), operation, ms, referenceMs,
                ms / referenceMs, target);
    std::fflush(stdout);
}

void Bench::measure()
{
    const QString fresh = m_dir.filePath(QStringLiteral("novos.csv"));
    const QString changed = m_dir.filePath(QStringLiteral("alterados.csv"));
    const QString exported = m_dir.filePath(QStringLiteral("exportados.csv"));
    writeFile(fresh, QStringLiteral("1708"));
    writeFile(changed, QStringLiteral("0588"));

    std::vector<double> reference, import, exporting, dryRun, change;
    for (int run = 0; run < runs; ++run) {
        clearRelations();
        reference.push_back(insertCallMs());
        if (storedWith(QStringLiteral("1708")) != suppliers)
            std::fprintf(stderr, "SetRelacPartAuto stored %lld rows\n", qlonglong(storedWith(QStringLiteral("1708"))));
        exporting.push_back(subcommandMs({"export", "relationships", exported}, "100000 relacionamento(s)"));

        clearRelations();
        import.push_back(subcommandMs({"import", "relationships", fresh}, "Inclusões: 100000; alterações: 0"));
        if (storedWith(QStringLiteral("1708")) != suppliers)
            std::fprintf(stderr, "the import stored %lld rows\n", qlonglong(storedWith(QStringLiteral("1708"))));
        dryRun.push_back(subcommandMs({"import", "relationships", exported, "--dry-run"}, "sem alteração: 100000"));
        change.push_back(subcommandMs({"import", "relationships", changed}, "alterações: 100000"));
        if (storedWith(QStringLiteral("0588")) != suppliers)
            std::fprintf(stderr, "the changing import left %lld rows changed\n", qlonglong(storedWith(QStringLiteral("0588"))));
    }
    const auto best = [](const std::vector<double> &ms) { return *std::min_element(ms.begin(), ms.end()); };
    const double insert = best(reference);
    report("SetRelacPartAuto \"INS\" (reference)", insert, insert, "");
    report("import relationships, 100000 new", best(import), insert, "target <= 2.00x");
    report("import relationships, 100000 changed", best(change), insert, "(no target)");
    report("import --dry-run, 100000 unchanged", best(dryRun), insert, "(no target)");
    report("export relationships, 100000 rows", best(exporting), insert, "(no target)");
}

bool runOn(const QString &name, TestBackend backend)
{
    TestServer server({.backend = backend});
    if (!server.start()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(server.errorString()));
        return false;
    }
    Bench bench(name, server);
    try {
        bench.prepare();
        bench.measure();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(name), error.what());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::printf("%-10s %-40s %13s %13s %8s\n", "database", "operation", "time", "reference", "ratio");
    bool ok = runOn(QStringLiteral("sqlite"), TestBackend::Sqlite);
    const QByteArray cluster = qgetenv("RCD_BENCH_PG_URL");
    if (cluster.isEmpty()) {
        std::printf("postgresql: not measured; set RCD_BENCH_PG_URL to a cluster\n");
        return ok ? 0 : 1;
    }
    qputenv("RCD_TEST_PG_URL", cluster);
    ok = runOn(QStringLiteral("postgresql"), TestBackend::PostgreSql) && ok;
    return ok ? 0 : 1;
}
