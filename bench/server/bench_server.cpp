// Batch registration at scale: with 100,000 suppliers, how long GetRelacPartAuto "_" and
// SetRelacPartAuto "INS" for all of them take through the server (HTTP included), beside the
// fastest the database itself does the same rows in: one transaction, one prepared statement,
// the codes bound as one batch. Prints both and their ratio; the target is 2x at most.
//
// SQLite always; PostgreSQL on RCD_BENCH_PG_URL (postgresql://USER@HOST:PORT/DB of a cluster
// where databases may be created), or on a throwaway cluster of its own via scripts/pg-cluster.

#include "bulkinsert.h"
#include "database.h"
#include "query.h"
#include "testserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int suppliers = 100000;
// Best of several runs on each side: the machine is shared, and the best is the least disturbed.
constexpr int readRuns = 9;
constexpr int writeRuns = 3;

QString code(int i)
{
    return QString::number(i).rightJustified(6, u'0');
}

// The same rows GetRelacPartAuto "_" reads, as the database's own fastest read.
const char *const limitRead =
    "SELECT P.CDFORNECED, R.CDRECEITA FROM FORNECEDOR P "
    "LEFT JOIN RELACCODRECPART R ON R.CDFORNECED = P.CDFORNECED AND R.CDIMPOSTO = ? ORDER BY P.CDFORNECED";

class Bench {
public:
    Bench(const QString &name, TestServer &server) : m_name(name), m_server(server) {}

    bool prepare();
    void measure();

private:
    double postMs(const QString &method, const QJsonArray &arguments, QByteArray *body = nullptr);
    double limitReadMs();
    double limitInsertMs();
    void clearRelations();
    void report(const char *operation, const std::vector<double> &served, const std::vector<double> &limit);

    QString m_name;
    TestServer &m_server;
    std::unique_ptr<Storage::Database> m_db;
    QNetworkAccessManager m_network;
};

bool Bench::prepare()
{
    m_db = std::make_unique<Storage::Database>(Storage::DatabaseUrl::parse(m_server.dbUrl()), QStringLiteral("bench"));
    m_db->open();
    m_db->inTransaction(Storage::Access::Write, [&] {
        m_db->execute(QStringLiteral("INSERT INTO IMPOSTO (CDIMPOSTO, NMIMPOSTO) VALUES ('01', 'IRRF')"));
        m_db->execute(QStringLiteral("INSERT INTO RECEITACONTR (CDIMPOSTO, CDRECEITACONTR, NMRECEITACONTR) "
                                     "VALUES ('01', '1708', 'IRRF - Serviços profissionais')"));
        Storage::BulkInsert rows(*m_db, QStringLiteral("FORNECEDOR"),
                                 {QStringLiteral("CDFORNECED"), QStringLiteral("NMRAZSOCFORN"), QStringLiteral("IDTPIJURFORN")});
        for (int i = 1; i <= suppliers; ++i)
            rows.add({code(i), QStringLiteral("Fornecedor %1 Ltda").arg(i), QStringLiteral("J")});
        rows.finish();
    });
    if (m_db->dialect() == Storage::Dialect::PostgreSql)
        m_db->execute(QStringLiteral("VACUUM ANALYZE"));
    return true;
}

double Bench::postMs(const QString &method, const QJsonArray &arguments, QByteArray *body)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/RCD52300.rdmRelacCodRece/%2").arg(m_server.port()).arg(method)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray payload = QJsonDocument(arguments).toJson(QJsonDocument::Compact);
    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply = m_network.post(request, payload);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray answer = reply->readAll();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    reply->deleteLater();
    if (!answer.startsWith("{\"ok\":true"))
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(method), answer.left(300).constData());
    if (body)
        *body = answer;
    return ms;
}

double Bench::limitReadMs()
{
    QElapsedTimer clock;
    clock.start();
    int rows = 0;
    m_db->inTransaction(Storage::Access::Read, [&] {
        Storage::Query query(*m_db, QString::fromLatin1(limitRead));
        query.bind(QStringLiteral("01")).exec();
        while (query.next()) {
            const QString code = query.text(0);
            const QVariant revenueCode = query.value(1);
            rows += code.isEmpty() ? 0 : 1;
        }
    });
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (rows != suppliers)
        std::fprintf(stderr, "limit read saw %d rows\n", rows);
    return ms;
}

// SQLite: one prepared INSERT stepped through a bound batch of 100,000 codes. PostgreSQL: one
// INSERT whose codes are bound as one array, since a batch of single-row executions would cost
// a round trip per row there and flatter the server.
double Bench::limitInsertMs()
{
    QStringList codes;
    codes.reserve(suppliers);
    for (int i = 1; i <= suppliers; ++i)
        codes << code(i);
    QElapsedTimer clock;
    clock.start();
    m_db->inTransaction(Storage::Access::Write, [&] {
        if (m_db->dialect() == Storage::Dialect::Sqlite) {
            QSqlQuery insert(m_db->handle());
            insert.prepare(QStringLiteral("INSERT INTO RELACCODRECPART (IDTIPO, CDFORNECED, CDIMPOSTO, CDRECEITA) VALUES ('F', ?, '01', '1708')"));
            insert.addBindValue(QVariantList(codes.begin(), codes.end()));
            if (!insert.execBatch())
                std::fprintf(stderr, "limit insert failed\n");
        } else {
            Storage::Query insert(*m_db, QStringLiteral("INSERT INTO RELACCODRECPART (IDTIPO, CDFORNECED, CDIMPOSTO, CDRECEITA) "
                                                        "SELECT 'F', C, '01', '1708' FROM unnest(CAST(? AS text[])) AS C"));
            insert.bind(QLatin1Char('{') + codes.join(QLatin1Char(',')) + QLatin1Char('}')).exec();
        }
    });
    return double(clock.nsecsElapsed()) / 1e6;
}

void Bench::clearRelations()
{
    m_db->inTransaction(Storage::Access::Write, [&] { m_db->execute(QStringLiteral("DELETE FROM RELACCODRECPART")); });
    if (m_db->dialect() == Storage::Dialect::PostgreSql)
        m_db->execute(QStringLiteral("VACUUM ANALYZE RELACCODRECPART"));
}

void Bench::report(const char *operation, const std::vector<double> &served, const std::vector<double> &limit)
{
    const double best = *std::min_element(served.begin(), served.end());
    const double bestLimit = *std::min_element(limit.begin(), limit.end());
    std::printf("%-10s %-36s %10.1f ms %12.1f ms %8.2fx\n", qPrintable(m_name), operation, best, bestLimit, best / bestLimit);
    std::fflush(stdout);
}

void Bench::measure()
{
    std::vector<double> readServed, readLimit, insertServed, insertLimit;
    QByteArray body;
    postMs(QStringLiteral("GetRelacPartAuto"), {"01", "F", "_"}, &body); // warm both caches
    limitReadMs();
    const qsizetype listed = QJsonDocument::fromJson(body).object().value("payload").toObject().value("rows").toArray().size();
    if (listed != suppliers)
        std::fprintf(stderr, "GetRelacPartAuto listed %lld rows\n", qlonglong(listed));
    for (int run = 0; run < readRuns; ++run) {
        readServed.push_back(postMs(QStringLiteral("GetRelacPartAuto"), {"01", "F", "_"}));
        readLimit.push_back(limitReadMs());
    }
    for (int run = 0; run < writeRuns; ++run) {
        clearRelations();
        insertServed.push_back(postMs(QStringLiteral("SetRelacPartAuto"), {"01", "F", "_", "INS", "1708"}, &body));
        if (!body.contains("[[100000]]"))
            std::fprintf(stderr, "SetRelacPartAuto inserted: %s\n", body.right(40).constData());
        clearRelations();
        insertLimit.push_back(limitInsertMs());
    }
    report("GetRelacPartAuto \"_\" (100000 rows)", readServed, readLimit);
    report("SetRelacPartAuto \"INS\" \"_\" (100000)", insertServed, insertLimit);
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
    std::printf("%-10s %-36s %13s %15s %9s\n", "database", "operation", "server+HTTP", "database limit", "ratio");
    bool ok = runOn(QStringLiteral("sqlite"), TestBackend::Sqlite);

    QString clusterUrl = qEnvironmentVariable("RCD_BENCH_PG_URL");
    const QString script = QStringLiteral(RCD_PG_CLUSTER_SCRIPT);
    // The cluster's own directory, which the script hands to the postgres user and removes.
    QTemporaryDir clusterDir(QDir::tempPath() + QStringLiteral("/rcd-bench-pg.XXXXXX"));
    clusterDir.setAutoRemove(false);
    if (clusterUrl.isEmpty()) {
        QProcess start;
        start.start(script, {QStringLiteral("start"), clusterDir.path()});
        start.waitForFinished(120000);
        const QString port = QString::fromUtf8(start.readAllStandardOutput()).trimmed();
        if (start.exitCode() != 0 || port.isEmpty()) {
            std::fprintf(stderr, "postgresql: cannot start a cluster: %s\n", start.readAllStandardError().constData());
            QProcess::execute(script, {QStringLiteral("stop"), clusterDir.path()});
            return 1;
        }
        clusterUrl = QStringLiteral("postgresql://rcd@127.0.0.1:%1/rcd_test").arg(port);
    }
    qputenv("RCD_TEST_PG_URL", clusterUrl.toUtf8());
    ok = runOn(QStringLiteral("postgresql"), TestBackend::PostgreSql) && ok;
    if (qEnvironmentVariableIsEmpty("RCD_BENCH_PG_URL"))
        QProcess::execute(script, {QStringLiteral("stop"), clusterDir.path()});
    else
        clusterDir.remove();
    return ok ? 0 : 1;
}
