// bench-load: many concurrent clients making the screens' reads and writes against a real
// server and database for a bounded time, then a check of the database against every write
// the server accepted. Prints the figures; exits non-zero on any mismatch or undesigned
// refusal.
#include "clock.h"
#include "loadbed.h"
#include "loadclient.h"
#include "loadplan.h"
#include "loadreport.h"
#include "storedstate.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSet>
#include <QThread>
#include <memory>

namespace {

// Gathers the mismatches of all pools; an empty list at the end means that the database agreed
// with the clients.
struct Verdict {
    QStringList problems;
    // Does no comparing itself: the caller passes the mismatches already found, and keys serves
    // only for the printed count.
    void check(QTextStream &out, const QString &pool, const QStringList &keys, const QStringList &found)
    {
        out << QStringLiteral("check %1: %2 keys, %3\n").arg(pool, -15).arg(keys.size())
                   .arg(found.isEmpty() ? QStringLiteral("ok") : QStringLiteral("%1 MISMATCH(ES)").arg(found.size()));
        problems << found;
    }
};

// Participant keys outside the three written pools. Both snapshots are walked, so a row that
// appeared during the run or vanished in it is compared as well. Defaults live in a map of their
// own and are checked as their own pool.
QStringList untouchedKeys(const LoadPlan &plan, const StoredState::Snapshot &initial, const StoredState::Snapshot &final)
{
    QSet<QString> pools;
    for (const QStringList &keys : {plan.sharedKeys(), plan.ownedKeys(), plan.batchKeys()})
        for (const QString &key : keys)
            pools.insert(key);
    QSet<QString> rest;
    for (const StateMap *map : {&initial.participants, &final.participants})
        for (auto it = map->cbegin(); it != map->cend(); ++it)
            if (!pools.contains(it.key()))
                rest.insert(it.key());
    return rest.values();
}

// The figures a single-threaded server reached on PostgreSQL with 32 clients, and what one
// process with its worker pool must beat them by.
void printTarget(QTextStream &out, const LoadBedOptions &options, int clients, double callsPerSecond, double p99Ms)
{
    // The reference figures hold for this setup only, so any other prints no target line.
    if (options.backend != QLatin1String("postgresql") || options.servers != 1 || clients != 32)
        return;
    constexpr double singleThreadCalls = 440, singleThreadP99Ms = 130, factor = 3;
    // Both halves must hold: at least 3 * 440 = 1320 calls/s and a p99 below 130 ms. A miss is
    // only printed and does not change the exit code.
    const bool met = callsPerSecond >= factor * singleThreadCalls && p99Ms < singleThreadP99Ms;
    out << QStringLiteral("target: >= %1 calls/s (%2x the %3 of one thread) with p99 < %4 ms: %5 calls/s, p99 %6 ms, %7\n")
               .arg(factor * singleThreadCalls, 0, 'f', 0).arg(factor, 0, 'f', 0).arg(singleThreadCalls, 0, 'f', 0)
               .arg(singleThreadP99Ms, 0, 'f', 0).arg(callsPerSecond, 0, 'f', 0).arg(p99Ms, 0, 'f', 2)
               .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED"));
}

// Returns 0 when the run passes and 1 when it does not; setup errors leave as exceptions, which
// main() turns into 2.
int run(const QCommandLineParser &args)
{
    QTextStream out(stdout);
    LoadBedOptions options;
    options.backend = args.value(QStringLiteral("db"));
    options.postgresUrl = args.value(QStringLiteral("pg-url"));
    options.scale = args.value(QStringLiteral("scale")).toInt();
    // toInt() gives 0 for text that is not a number, so the lower bound also covers bad input;
    // clients and seconds are treated the same way.
    options.servers = qMax(1, args.value(QStringLiteral("servers")).toInt());
    options.serverProgram = args.isSet(QStringLiteral("server")) ? args.value(QStringLiteral("server"))
                                                                 : QCoreApplication::applicationDirPath() + QStringLiteral("/rcd-appserver");
    options.clusterScript = QStringLiteral(RCD_SOURCE_DIR "/scripts/pg-cluster");
    const int clients = qMax(1, args.value(QStringLiteral("clients")).toInt());
    const double seconds = qMax(1.0, args.value(QStringLiteral("seconds")).toDouble());
    if (options.backend != QLatin1String("sqlite") && options.backend != QLatin1String("postgresql"))
        throw std::invalid_argument("--db takes sqlite or postgresql");

    LoadBed bed(options);
    // Must be read before the first client starts: it is the baseline for the ledgers and for the
    // untouched keys.
    const StoredState::Snapshot initial = StoredState::read(bed.database());
    const LoadPlan plan = LoadPlan::make(bed, clients, initial.defaults, initial.participants);
    out << QStringLiteral("bench-load: %1, %2 clients, %3 server(s), %4 s, %5 participants per type\n")
               .arg(options.backend).arg(clients).arg(options.servers).arg(seconds).arg(options.scale);
    // Shows the settings at once instead of after the whole run.
    out.flush();

    LoadLedgers ledgers;
    // Sized before the threads start and never resized, so each thread can write its own element
    // without a lock.
    std::vector<ClientStats> stats(clients);
    std::vector<std::unique_ptr<QThread>> threads;
    const QList<QUrl> servers = bed.serverUrls();
    const qint64 started = monotonicNs();
    // One absolute time on the monotonic clock for all clients, so a thread that starts later
    // still stops with the others. 60 seconds add 60,000,000,000 ns.
    const qint64 deadline = started + qint64(seconds * 1e9);
    for (int i = 0; i < clients; ++i) {
        // i is copied because the loop goes on changing it; the rest is captured by reference and
        // stays alive because run() waits for the threads below. The client is built inside the
        // thread that uses it. With 2 servers, even clients use the first and odd ones the second.
        threads.emplace_back(QThread::create([&, i] {
            LoadClient client(i, servers.at(i % servers.size()), plan, ledgers);
            client.run(deadline);
            stats[i] = client.stats();
        }));
        threads.back()->start();
    }
    // stats may be read only after this, and a QThread must not be destroyed while it is still
    // running.
    for (auto &thread : threads)
        thread->wait();
    // Measured after the last client has ended rather than taken from the requested seconds, so
    // calls that finish past the deadline are divided by the time they really took.
    const double elapsed = double(monotonicNs() - started) / 1e9;
    // Comes before the final snapshot, so that the database is read once the servers have been
    // told to stop.
    bed.stopServers();

    LoadReport report;
    StateMap owned;
    for (const ClientStats &s : stats) {
        report.add(s);
        // The clients' customers do not overlap, so merging the maps overwrites nothing.
        owned.insert(s.owned);
    }
    report.print(out, elapsed);
    printTarget(out, options, clients, double(report.calls()) / elapsed, report.overall().p99Ms);
    out << QStringLiteral("accepted writes: %1 defaults, %2 shared branch rows, %3 batch calls\n")
               .arg(ledgers.defaults.count()).arg(ledgers.shared.count()).arg(ledgers.batch.count());

    const StoredState::Snapshot final = StoredState::read(bed.database());
    Verdict verdict;
    // Pools that several clients write are verified through their ledgers, since no single client
    // knows the final state.
    verdict.check(out, QStringLiteral("defaults"), plan.defaultKeys(),
                  ledgers.defaults.verify(plan.defaultKeys(), initial.defaults, final.defaults));
    verdict.check(out, QStringLiteral("shared branches"), plan.sharedKeys(),
                  ledgers.shared.verify(plan.sharedKeys(), initial.participants, final.participants));
    // Needs no ledger: each customer has one writer, whose own record is the exact state expected.
    verdict.check(out, QStringLiteral("owned customers"), plan.ownedKeys(), compareExact(plan.ownedKeys(), owned, final.participants));
    verdict.check(out, QStringLiteral("batch suppliers"), plan.batchKeys(),
                  ledgers.batch.verify(plan.batchKeys(), initial.participants, final.participants));
    const QStringList rest = untouchedKeys(plan, initial, final);
    // Here the initial state is itself the expected one.
    verdict.check(out, QStringLiteral("untouched"), rest, compareExact(rest, initial.participants, final.participants));

    const QStringList undesigned = report.undesignedOutcomes();
    // Only the printout is cut, to 20 mismatches and 30 failures; the result line counts them in
    // full.
    for (const QString &problem : verdict.problems.mid(0, 20))
        out << "  mismatch: " << problem << '\n';
    for (const QString &failure : report.failures().mid(0, 30))
        out << "  failure: " << failure << '\n';
    // Without the test for calls, a run in which no client got a call through could pass, as
    // nothing would have changed.
    const bool pass = verdict.problems.isEmpty() && report.failureCount() == 0 && undesigned.isEmpty() && report.calls() > 0;
    out << QStringLiteral("result: %1 (%2 mismatches, %3 failed calls or reads)\n")
               .arg(pass ? QStringLiteral("PASS") : QStringLiteral("FAIL"))
               .arg(verdict.problems.size()).arg(report.failureCount());
    if (!pass)
        out << "server logs kept in " << bed.keepLogs() << '\n';
    return pass ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to exist before process() reads the arguments and before run() asks for
    // applicationDirPath().
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("Concurrent load on rcd-appserver with a check of every accepted write."));
    args.addHelpOption();
    args.addOptions({
        {QStringLiteral("db"), QStringLiteral("sqlite or postgresql."), QStringLiteral("kind"), QStringLiteral("sqlite")},
        {QStringLiteral("pg-url"), QStringLiteral("An empty PostgreSQL database to use instead of a throwaway cluster."),
         QStringLiteral("url")},
        {QStringLiteral("seconds"), QStringLiteral("How long the clients run."), QStringLiteral("n"), QStringLiteral("60")},
        {QStringLiteral("clients"), QStringLiteral("Concurrent clients."), QStringLiteral("n"), QStringLiteral("32")},
        {QStringLiteral("servers"), QStringLiteral("Server processes on the one database."), QStringLiteral("n"), QStringLiteral("1")},
        {QStringLiteral("scale"), QStringLiteral("Demo participants per type."), QStringLiteral("n"), QStringLiteral("1000")},
        {QStringLiteral("server"), QStringLiteral("The rcd-appserver to run."), QStringLiteral("path")},
    });
    // Ends the program itself on --help or an unknown option, so run() sees only arguments that
    // parsed.
    args.process(app);
    try {
        return run(args);
    } catch (const std::exception &error) {
        // Exit code 2 sets a run that could not be carried out apart from one that failed its
        // checks, which returns 1.
        QTextStream(stderr) << "bench-load: " << error.what() << '\n';
        return 2;
    }
}
