// The spreadsheet exchange at scale: 100,000 supplier relationships exported to a file and
// imported from one by rcd-appserver's subcommands, each timed as the administrator meets it
// (the whole process: start, open the database, read, check, store). The reference is
// SetRelacPartAuto "INS" of the same 100,000 rows through the running server (HTTP
// included), the one call the screens have for as many rows; the import's target is 2x that
// at most. Each figure is the median of several runs, printed with the fastest run beside it
// (the spread on a shared machine), beside the reference's median and the target.
//
// SQLite always; PostgreSQL on RCD_BENCH_PG_URL (postgresql://USER@HOST:PORT/DB of a cluster
// where databases may be created).

#include "rpcclient.h"
#include "runs.h"
#include "storage/database.h"
#include "storage/query.h"
#include "testserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int suppliers = 100000;
constexpr double importTarget = 2.0;
// Runs of each figure: enough for a median that one disturbed run on a shared machine does
// not move.
constexpr int runs = 5;

class Bench {
public:
    Bench(const QString &name, TestBackend backend) : m_name(name), m_server({.backend = backend}) {}

    // Starts the server on a new database, seeds it and measures; false after a failure,
    // which it reports.
    bool run();

private:
    void prepare();
    void measure();

    double insertCallMs();
    double subcommandMs(const QStringList &arguments, const QByteArray &expected);
    void writeFile(const QString &path, const QString &revenueCode);
    void clearRelations();
    qint64 storedWith(const QString &revenueCode);
    void report(const char *operation, const Runs &timings, const Runs &reference, double target);

    QString m_name;
    TestServer m_server;
    std::unique_ptr<Storage::Database> m_db;
    QTemporaryDir m_dir;
};

bool Bench::run()
{
    if (!m_server.start()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(m_name), qPrintable(m_server.errorString()));
        return false;
    }
    try {
        prepare();
        measure();
        return true;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(m_name), error.what());
        return false;
    }
}

// One tax with two revenue codes, and the suppliers numbered 000001 up, made by the database.
void Bench::prepare()
{
    m_db = std::make_unique<Storage::Database>(DatabaseUrl::parse(m_server.dbUrl()));
    m_db->open();
    const bool sqlite = m_db->dialect() == SqlDialect::Sqlite;
    const QString numbers = sqlite ? QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
                                                    "SELECT printf('%06d', I) AS C FROM N")
                                   : QStringLiteral("SELECT lpad(I::text, 6, '0') AS C FROM generate_series(1, %1) AS I");
    m_db->inTransaction(Storage::Access::Write, [&] {
        m_db->execute(QStringLiteral("INSERT INTO IMPOSTO (CDIMPOSTO, NMIMPOSTO) VALUES ('01', 'IRRF')"));
        m_db->execute(QStringLiteral("INSERT INTO RECEITACONTR (CDIMPOSTO, CDRECEITACONTR, NMRECEITACONTR) VALUES "
                                     "('01', '1708', 'IRRF - Serviços profissionais'), ('01', '0588', 'IRRF - Sem vínculo')"));
        m_db->execute(QStringLiteral("INSERT INTO FORNECEDOR (CDFORNECED, NMRAZSOCFORN, IDTPIJURFORN) SELECT C, 'Fornecedor ' || C, 'J' "
                                     "FROM (%1) AS CODIGOS").arg(numbers.arg(suppliers)));
    });
    if (!sqlite)
        m_db->execute(QStringLiteral("VACUUM ANALYZE"));
}

void Bench::clearRelations()
{
    m_db->inTransaction(Storage::Access::Write, [&] { m_db->execute(QStringLiteral("DELETE FROM RELACCODRECPART")); });
    if (m_db->dialect() == SqlDialect::PostgreSql)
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
    const RpcReply reply = RpcClient(m_server).call(QStringLiteral("SetRelacPartAuto"), {"01", "F", "_", "INS", "1708"});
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
        content += "F;" + QByteArray::number(i).rightJustified(6, '0') + ";01;" + revenueCode.toLatin1() + "\r\n";
    file.write(content);
}

// target: the most the median may be, in times the reference's median; 0 for none.
void Bench::report(const char *operation, const Runs &timings, const Runs &reference, double target)
{
    const double ratio = timings.median() / reference.median();
    const QString judged = target <= 0 ? QStringLiteral("(no target)")
                                       : QStringLiteral("target <= %1x: %2")
                                             .arg(target, 0, 'f', 2)
                                             .arg(ratio <= target ? QStringLiteral("met") : QStringLiteral("MISSED"));
    std::printf("%-10s %-40s %10.1f ms %10.1f ms %10.1f ms %7.2fx  %s\n", qPrintable(m_name), operation, timings.median(),
                timings.min(), reference.median(), ratio, qPrintable(judged));
    std::fflush(stdout);
}

void Bench::measure()
{
    const QString fresh = m_dir.filePath(QStringLiteral("novos.csv"));
    const QString changed = m_dir.filePath(QStringLiteral("alterados.csv"));
    const QString exported = m_dir.filePath(QStringLiteral("exportados.csv"));
    writeFile(fresh, QStringLiteral("1708"));
    writeFile(changed, QStringLiteral("0588"));

    Runs reference, import, exporting, dryRun, change;
    for (int run = 0; run < runs; ++run) {
        clearRelations();
        reference.add(insertCallMs());
        if (storedWith(QStringLiteral("1708")) != suppliers)
            std::fprintf(stderr, "SetRelacPartAuto stored %lld rows\n", qlonglong(storedWith(QStringLiteral("1708"))));
        exporting.add(subcommandMs({"export", "relationships", exported}, "100000 relacionamento(s)"));

        clearRelations();
        import.add(subcommandMs({"import", "relationships", fresh}, "Inclusões: 100000; alterações: 0"));
        if (storedWith(QStringLiteral("1708")) != suppliers)
            std::fprintf(stderr, "the import stored %lld rows\n", qlonglong(storedWith(QStringLiteral("1708"))));
        dryRun.add(subcommandMs({"import", "relationships", exported, "--dry-run"}, "sem alteração: 100000"));
        change.add(subcommandMs({"import", "relationships", changed}, "alterações: 100000"));
        if (storedWith(QStringLiteral("0588")) != suppliers)
            std::fprintf(stderr, "the changing import left %lld rows changed\n", qlonglong(storedWith(QStringLiteral("0588"))));
    }
    report("SetRelacPartAuto \"INS\" (reference)", reference, reference, 0);
    report("import relationships, 100000 new", import, reference, importTarget);
    report("import relationships, 100000 changed", change, reference, 0);
    report("import --dry-run, 100000 unchanged", dryRun, reference, 0);
    report("export relationships, 100000 rows", exporting, reference, 0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::printf("%d runs of each; ratio: median / the reference's median\n", runs);
    std::printf("%-10s %-40s %13s %13s %13s %8s\n", "database", "operation", "median", "fastest", "reference", "ratio");
    bool ok = Bench(QStringLiteral("sqlite"), TestBackend::Sqlite).run();
    const QByteArray cluster = qgetenv("RCD_BENCH_PG_URL");
    if (cluster.isEmpty()) {
        std::printf("postgresql: not measured; set RCD_BENCH_PG_URL to a cluster\n");
        return ok ? 0 : 1;
    }
    qputenv("RCD_TEST_PG_URL", cluster);
    ok = Bench(QStringLiteral("postgresql"), TestBackend::PostgreSql).run() && ok;
    return ok ? 0 : 1;
}
