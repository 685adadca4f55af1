// bench-read-under-batch: how much one client's reads suffer while another client registers a
// batch. With 100,000 suppliers, the p99 of GetRelacPorImp from one client on an idle server,
// then while another client runs SetRelacPartAuto "INS" on all of them over and over; the
// target is 3 times the idle p99 at most. SQLite and PostgreSQL (a throwaway cluster, or
// --pg-url), one server with its default worker pool.
#include "clock.h"
#include "loadbed.h"
#include "loadreport.h"
#include "rpcclient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <cstdio>

namespace {

// Sets both the bed's scale and the size of each batch, since the "_" call registers all of these
// suppliers at once.
constexpr int suppliers = 100000;
constexpr int idleSamples = 2000;
constexpr int busySamples = 2000;
constexpr double target = 3.0;

// Latencies of GetRelacPorImp, kept only while keep() says so at both ends of the call.
std::vector<qint64> readLatencies(const QUrl &server, int wanted, qint64 deadlineNs, const std::function<bool()> &keep)
{
    // Each series of reads gets its own client, so the warm-up, idle and busy reads do not share a
    // connection object with one another or with the writer.
    RpcClient client(server.host(), quint16(server.port()));
    std::vector<qint64> kept;
    // The deadline is checked between calls only, so a slow last call can overrun it. Reaching it
    // is not an error: the caller gets the samples kept so far, perhaps fewer than wanted or none.
    while (int(kept.size()) < wanted && monotonicNs() < deadlineNs) {
        const bool before = keep();
        const qint64 sent = monotonicNs();
        const RpcReply reply = client.call(QStringLiteral("GetRelacPorImp"), {});
        const qint64 latency = monotonicNs() - sent;
        if (!reply.ok())
            throw std::runtime_error(("GetRelacPorImp failed: " + reply.describe()).toStdString());
        // A read that began before the batch or ended after it is timed but dropped, since part of
        // it ran on an idle server. With the always-true keep, each read counts.
        if (before && keep())
            kept.push_back(latency);
    }
    return kept;
}

void clearBatch(Storage::Database &db)
{
    // Takes away the tax 01 rows a batch inserts, so that the next INS has the full set to write
    // again. Rows of other taxes stay.
    db.inTransaction(Storage::Access::Write, [&] { db.execute(QStringLiteral("DELETE FROM RELACCODRECPART WHERE CDIMPOSTO = '01'")); });
}

void measure(const QString &backend, const QString &pgUrl, const QString &serverProgram)
{
    LoadBedOptions options;
    options.backend = backend;
    options.postgresUrl = pgUrl;
    options.serverProgram = serverProgram;
    options.clusterScript = QStringLiteral(RCD_SOURCE_DIR "/scripts/pg-cluster");
    options.scale = suppliers;
    LoadBed bed(options);
    const QUrl server = bed.serverUrls().first();
    clearBatch(bed.database());

    const auto always = [] { return true; };
    // These 200 latencies are thrown away, and the series gives up after 30 s (30e9 ns).
    readLatencies(server, 200, monotonicNs() + qint64(30e9), always); // warm the caches
    const LatencySummary idle = LatencySummary::of(readLatencies(server, idleSamples, monotonicNs() + qint64(120e9), always));

    // Written by the writer thread and read by the reading one, hence atomic, as is done below.
    // The plain batches counter needs no such care: only the writer changes it, and it is read
    // after wait().
    std::atomic<bool> batchUnderWay{false};
    std::atomic<bool> done{false};
    int batches = 0;
    std::unique_ptr<QThread> writer(QThread::create([&] {
        // Client and database connection are made inside the thread that uses them, because a
        // network access manager belongs to its own thread.
        RpcClient client(server.host(), quint16(server.port()));
        client.setTimeout(300000);
        Storage::Database db(DatabaseUrl::parse(bed.databaseUrl()));
        db.open();
        while (!done) {
            // Runs before the flag goes up, so reads that meet only this delete do not count as
            // reads under a batch.
            clearBatch(db);
            batchUnderWay = true;
            const RpcReply reply = client.call(QStringLiteral("SetRelacPartAuto"), {"01", "F", "_", "INS", "1708"});
            batchUnderWay = false;
            if (!reply.ok()) {
                std::fprintf(stderr, "SetRelacPartAuto failed: %s\n", qPrintable(reply.describe().left(300)));
                // The flag is already down here, so after a failed batch the reader keeps nothing
                // more and goes on until its deadline.
                return;
            }
            ++batches;
        }
    }));
    writer->start();
    // Reads on the main thread while the writer loops, for 2000 kept samples or 300 s, whichever
    // comes first.
    const LatencySummary busy = LatencySummary::of(
        readLatencies(server, busySamples, monotonicNs() + qint64(300e9), [&] { return batchUnderWay.load(); }));
    // The writer looks at done only between batches, so wait() lasts until the batch in hand is
    // answered. The servers are stopped after that, or the writer's last call would lose its
    // server.
    done = true;
    writer->wait();
    bed.stopServers();

    // An idle p99 of 2 ms and a busy one of 5 ms give 2.5, which meets the target; 7 ms give 3.5,
    // a miss. The test avoids dividing by zero.
    const double ratio = idle.p99Ms > 0 ? busy.p99Ms / idle.p99Ms : 0;
    std::printf("%-10s idle p99 %8.2f ms (%lld calls)   during %d batches p99 %8.2f ms (%lld calls)   ratio %5.2fx   target <= %.0fx  %s\n",
                qPrintable(backend), idle.p99Ms, qlonglong(idle.calls), batches, busy.p99Ms, qlonglong(busy.calls), ratio, target,
                ratio <= target ? "met" : "MISSED");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("p99 of one client's reads on an idle server and while another client registers a batch."));
    args.addHelpOption();
    args.addOptions({
        {QStringLiteral("db"), QStringLiteral("sqlite, postgresql or both."), QStringLiteral("kind"), QStringLiteral("both")},
        {QStringLiteral("pg-url"), QStringLiteral("An empty PostgreSQL database to use instead of a throwaway cluster."),
         QStringLiteral("url")},
    });
    args.process(app);
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/rcd-appserver");
    const QString which = args.value(QStringLiteral("db"));
    try {
        for (const QString &backend : {QStringLiteral("sqlite"), QStringLiteral("postgresql")})
            if (which == QLatin1String("both") || which == backend)
                measure(backend, args.value(QStringLiteral("pg-url")), program);
    } catch (const std::exception &error) {
        // Status 2 means that a measurement broke off, and any backend still to come is not run. A
        // missed target shows only in the printed line and leaves the status at 0.
        std::fprintf(stderr, "bench-read-under-batch: %s\n", error.what());
        return 2;
    }
    return 0;
}
