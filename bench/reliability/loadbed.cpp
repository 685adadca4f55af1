/*
 * Prepares the database for a load run and starts the servers that share it. The constructor works
 * in a fixed order: it settles the URL, lets the server program run once to set up the data and
 * end, opens its own connection, adds revenue codes, reads the reference lists, and then starts
 * the serving processes. The lists are therefore a snapshot from before those servers run. The
 * destructor goes the other way: servers, connection, cluster.
 */
#include "loadbed.h"

#include "storage/query.h"

#include <QDir>
#include <QProcess>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString &why)
{
    throw std::runtime_error(why.toStdString());
}

} // namespace

LoadBed::LoadBed(const LoadBedOptions &options)
    : m_options(options)
{
    if (!m_work.isValid())
        fail(QStringLiteral("cannot create a work directory"));
    // Any backend other than "sqlite" means PostgreSQL; there a given URL wins over a new cluster,
    // and startCluster sets m_url itself.
    if (options.backend == QLatin1String("sqlite"))
        m_url = QStringLiteral("sqlite:") + m_work.filePath(QStringLiteral("load.sqlite"));
    else if (!options.postgresUrl.isEmpty())
        m_url = options.postgresUrl;
    else
        startCluster();

    ServerProcess setup(options.serverProgram, m_work.filePath(QStringLiteral("setup.log")));
    setup.runToEnd({QStringLiteral("--db"), m_url, QStringLiteral("--init"), QStringLiteral("--demo"),
                    QStringLiteral("--demo-scale"), QString::number(options.scale), QStringLiteral("--no-serve")});

    m_db = std::make_unique<Storage::Database>(DatabaseUrl::parse(m_url));
    m_db->open();
    // Must come before readReference, or the added codes would be missing from codesByTax.
    addRevenueCodes(options.extraCodesPerTax);
    readReference();

    for (int i = 0; i < options.servers; ++i) {
        auto server = std::make_unique<ServerProcess>(options.serverProgram,
                                                      m_work.filePath(QStringLiteral("server-%1.log").arg(i)));
        // Port 0 lets the system choose a free port, so several servers can run side by side;
        // serverUrls asks each process for its address.
        server->start({QStringLiteral("--db"), m_url, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
        m_servers.push_back(std::move(server));
    }
}

LoadBed::~LoadBed()
{
    // Servers and m_db use the cluster, so both go before it is stopped. m_clusterDir is empty for
    // SQLite or a given database, and then there is no cluster to stop.
    stopServers();
    m_db.reset();
    if (!m_clusterDir.isEmpty())
        QProcess::execute(m_options.clusterScript, {QStringLiteral("stop"), m_clusterDir});
}

void LoadBed::startCluster()
{
    // The cluster runs as another user, who must reach its directory: not under m_work,
    // which only its owner may enter.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/rcd-load-pg.XXXXXX"));
    dir.setAutoRemove(false); // pg-cluster stop removes it
    m_clusterDir = dir.path();
    QProcess cluster;
    cluster.start(m_options.clusterScript, {QStringLiteral("start"), m_clusterDir});
    // waitForFinished is false when the script cannot start and when it takes longer than 120
    // seconds; the exit code covers a script that ran and failed.
    if (!cluster.waitForFinished(120000) || cluster.exitCode() != 0)
        fail(QStringLiteral("%1 start failed: %2").arg(m_options.clusterScript, QString::fromUtf8(cluster.readAllStandardError())));
    // The whole standard output is taken as the port number, so the script may print nothing else
    // there.
    const QString port = QString::fromUtf8(cluster.readAllStandardOutput()).trimmed();
    m_url = QStringLiteral("postgresql://rcd@127.0.0.1:%1/rcd_test").arg(port);
}

QString LoadBed::keepLogs()
{
    // QTemporaryDir removes its directory when destroyed, so call this while the bed still exists.
    // With SQLite the database file stays as well, since it lies in the same directory.
    m_work.setAutoRemove(false);
    return m_work.path();
}

QList<QUrl> LoadBed::serverUrls() const
{
    QList<QUrl> urls;
    for (const auto &server : m_servers)
        urls << server->url();
    return urls;
}

void LoadBed::stopServers()
{
    // Stopped servers stay in the list; a second call, such as the destructor's after an explicit
    // one, passes over those no longer running.
    for (auto &server : m_servers)
        if (server->running())
            server->terminate();
}

void LoadBed::addRevenueCodes(int perTax)
{
    m_db->inTransaction(Storage::Access::Write, [&] {
        QStringList taxCodes;
        Storage::Query taxes(*m_db, QStringLiteral("SELECT CDIMPOSTO FROM IMPOSTO"));
        taxes.exec();
        while (taxes.next())
            taxCodes << taxes.text(0);
        for (const QString &tax : taxCodes) {
            for (int i = 1; i <= perTax; ++i) {
                // A 9 and the counter padded to three digits: i = 1 gives 9001, i = 20 gives 9020.
                // From i = 1000 on the code has five characters.
                const QString code = QStringLiteral("9%1").arg(i, 3, 10, QLatin1Char('0'));
                Storage::Query insert(*m_db, QStringLiteral("INSERT INTO RECEITACONTR (CDIMPOSTO, CDRECEITACONTR, NMRECEITACONTR) "
                                                            "VALUES (?, ?, ?)"));
                insert.bind(tax).bind(code).bind(QStringLiteral("Código de teste de carga %1").arg(code)).exec();
            }
        }
    });
}

void LoadBed::readReference()
{
    m_db->inTransaction(Storage::Access::Read, [&] {
        // Emptied first because the loops below append; reading twice would otherwise list each
        // code twice.
        taxes.clear();
        taxNames.clear();
        codesByTax.clear();
        participantsByType.clear();
        Storage::Query tax(*m_db, QStringLiteral("SELECT CDIMPOSTO, NMIMPOSTO FROM IMPOSTO ORDER BY CDIMPOSTO"));
        tax.exec();
        while (tax.next()) {
            taxes << tax.text(0);
            taxNames.insert(tax.text(0), tax.text(1));
        }
        Storage::Query codes(*m_db, QStringLiteral("SELECT CDIMPOSTO, CDRECEITACONTR FROM RECEITACONTR "
                                                   "ORDER BY CDIMPOSTO, CDRECEITACONTR"));
        codes.exec();
        while (codes.next())
            codesByTax[codes.text(0)] << codes.text(1);
        const char *const tables[][3] = {{"F", "FORNECEDOR", "CDFORNECED"}, {"C", "CLIENTE", "CDCLIENTE"}, {"L", "FILIAL", "CDFILIAL"}};
        for (const auto &t : tables) {
            // Both %1 take the key column, so the first table gives SELECT CDFORNECED FROM
            // FORNECEDOR ORDER BY CDFORNECED.
            Storage::Query list(*m_db, QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(QLatin1String(t[2]), QLatin1String(t[1])));
            list.exec();
            while (list.next())
                participantsByType[QLatin1String(t[0])] << list.text(0);
        }
    });
}
