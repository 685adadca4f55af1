#include "serveroptions.h"

#include "demodata.h"
#include "workerpool.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <limits>
#include <stdexcept>

namespace {

[[noreturn]] void refuse(const QString &why)
{
    throw std::invalid_argument(why.toStdString());
}

QString defaultDatabaseUrl()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    return QStringLiteral("sqlite:") + dir + QStringLiteral("/rcd52300.sqlite");
}

void readListen(const QString &text, ServerOptions &options)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        refuse(QStringLiteral("--listen wants ADDR:PORT, as in 127.0.0.1:8052"));
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool numeric = false;
    const uint port = text.mid(colon + 1).toUInt(&numeric);
    if (!numeric || port > 65535)
        refuse(QStringLiteral("--listen: \"%1\" is not a port number").arg(text.mid(colon + 1)));
    options.address = host == QLatin1String("localhost") ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(host);
    if (options.address.isNull())
        refuse(QStringLiteral("--listen: \"%1\" is not an IP address").arg(host));
    options.addressText = options.address.protocol() == QAbstractSocket::IPv6Protocol
        ? QLatin1Char('[') + options.address.toString() + QLatin1Char(']')
        : options.address.toString();
    options.port = quint16(port);
}

QByteArray readTokenFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        refuse(QStringLiteral("cannot read the token file %1: %2").arg(fileName, file.errorString()));
    const QByteArray token = file.readLine().trimmed();
    if (token.isEmpty())
        refuse(QStringLiteral("the token file %1 is empty").arg(fileName));
    return token;
}

qint64 readPositive(const QString &option, const QString &text, qint64 most = std::numeric_limits<int>::max())
{
    bool numeric = false;
    const qint64 value = text.toLongLong(&numeric);
    if (!numeric || value < 1)
        refuse(QStringLiteral("%1 wants a whole number of at least 1, not \"%2\"").arg(option, text));
    if (value > most)
        refuse(QStringLiteral("%1 wants at most %2, not \"%3\"").arg(option).arg(most).arg(text));
    return value;
}

} // namespace

ServerOptions ServerOptions::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Application server of the revenue-code module: serves the remote module\n"
        "RCD52300.rdmRelacCodRece over HTTP (POST /RCD52300.rdmRelacCodRece/<Method>);\n"
        "GET /healthz answers 200 while the database does, 503 otherwise, without a token.\n\n"
        "--init and --demo do their work and then the server goes on to serve, unless\n"
        "--no-serve is given too: then it exits once they are done.\n\n"
        "  rcd-appserver backup FILE            a consistent copy of the database, taken while\n"
        "                                       servers serve it (never overwrites FILE)\n"
        "  rcd-appserver restore FILE [--force] the database replaced by a backup; --force to\n"
        "                                       replace a database that holds data\n"
        "Both take --db and the database's variables as the server does.\n\n"
        "Environment: RCD_LISTEN and RCD_DB stand in for --listen and --db, RCD_TOKEN holds\n"
        "the token itself, PGPASSWORD the PostgreSQL password. A password never goes in the\n"
        "database URL. Listening on an address other than loopback requires a token."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Address and port to listen on (default 127.0.0.1:8052; port 0 picks a free one)."),
                                    QStringLiteral("ADDR:PORT"));
    const QCommandLineOption db(QStringLiteral("db"),
                                QStringLiteral("Database: sqlite:PATH or postgresql://USER@HOST:PORT/DB (default: a SQLite file in the user's data directory)."),
                                QStringLiteral("URL"));
    const QCommandLineOption passwordFile(QStringLiteral("db-password-file"),
                                          QStringLiteral("File whose first line is the PostgreSQL password."), QStringLiteral("FILE"));
    const QCommandLineOption init(QStringLiteral("init"), QStringLiteral("Create the schema where missing (harmless when it exists)."));
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Seed demo data into an empty database."));
    const QCommandLineOption demoScale(QStringLiteral("demo-scale"),
                                       QStringLiteral("Participants per type for --demo (default %1; branches at most %2).")
                                           .arg(Storage::DemoData::defaultScale).arg(Storage::DemoData::maxBranches),
                                       QStringLiteral("N"));
    const QCommandLineOption noServe(QStringLiteral("no-serve"), QStringLiteral("Exit after --init and --demo instead of serving."));
    const QCommandLineOption tokenFile(QStringLiteral("token-file"),
                                       QStringLiteral("File whose first line is the token clients must send as \"Authorization: Bearer <token>\"."),
                                       QStringLiteral("FILE"));
    const Rpc::HttpLimits limits;
    const QCommandLineOption maxBody(QStringLiteral("max-body"),
                                     QStringLiteral("Largest request body accepted, in bytes (default %1).").arg(limits.maxBodyBytes),
                                     QStringLiteral("BYTES"));
    const QCommandLineOption busyTimeout(QStringLiteral("busy-timeout"),
                                         QStringLiteral("How long a call waits for a database kept busy by others before it gives up, in milliseconds (default 10000)."),
                                         QStringLiteral("MS"));
    const QCommandLineOption threads(QStringLiteral("threads"),
                                     QStringLiteral("Calls run at once, each on a database connection of its own (default: the number of cores, here %1).")
                                         .arg(Rpc::WorkerPool::defaultThreads()),
                                     QStringLiteral("N"));
    const QCommandLineOption maxConnections(QStringLiteral("max-connections"),
                                            QStringLiteral("Connections kept open at once (default %1); past it the longest idle one is closed, "
                                                           "or a newcomer refused with 503 when none is idle.").arg(limits.maxConnections),
                                            QStringLiteral("N"));
    const QCommandLineOption maxMemory(QStringLiteral("max-memory"),
                                       QStringLiteral("What the bodies and answers of all requests in flight may hold together, in bytes "
                                                      "(default %1); past it new calls get 503.").arg(limits.maxMemoryBytes),
                                       QStringLiteral("BYTES"));
    const QCommandLineOption headTimeout(QStringLiteral("head-timeout"),
                                         QStringLiteral("Time a client has to send a whole request head, in milliseconds (default %1).")
                                             .arg(limits.headTimeout.count()),
                                         QStringLiteral("MS"));
    const QCommandLineOption bodyTimeout(QStringLiteral("body-timeout"),
                                         QStringLiteral("Time a body or an answer may take to cross the network, in milliseconds, on top of "
                                                        "its size at --min-rate (default %1).").arg(limits.bodyTimeout.count()),
                                         QStringLiteral("MS"));
    const QCommandLineOption minRate(QStringLiteral("min-rate"),
                                     QStringLiteral("Slowest transfer of a body or an answer allowed, in bytes per second (default %1).")
                                         .arg(limits.minBytesPerSecond),
                                     QStringLiteral("BYTES"));
    const QCommandLineOption idleTimeout(QStringLiteral("idle-timeout"),
                                         QStringLiteral("Time a kept-alive connection may wait for its next request, in milliseconds (default %1).")
                                             .arg(limits.idleTimeout.count()),
                                         QStringLiteral("MS"));
    parser.addOptions({listen, db, passwordFile, init, demo, demoScale, noServe, tokenFile, maxBody, busyTimeout, threads,
                       maxConnections, maxMemory, headTimeout, bodyTimeout, minRate, idleTimeout});
    parser.process(arguments); // handles --help, --version and unknown options itself
    if (!parser.positionalArguments().isEmpty())
        refuse(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    const auto setting = [&](const QCommandLineOption &option, const char *variable, const QString &fallback) {
        if (parser.isSet(option))
            return parser.value(option);
        const QString fromEnvironment = qEnvironmentVariable(variable);
        return fromEnvironment.isEmpty() ? fallback : fromEnvironment;
    };

    ServerOptions options;
    readListen(setting(listen, "RCD_LISTEN", QStringLiteral("127.0.0.1:8052")), options);
    const QString databaseUrl = setting(db, "RCD_DB", QString());
    options.database = DatabaseUrl::parse(databaseUrl.isEmpty() ? defaultDatabaseUrl() : databaseUrl);
    // The service names the role it works as; libpq's default would be whichever system user
    // happens to run it.
    if (options.database.dialect == SqlDialect::PostgreSql && options.database.user.isEmpty())
        refuse(QStringLiteral("the PostgreSQL URL needs a user, a host and a database: postgresql://USER@HOST:PORT/DB"));
    if (parser.isSet(passwordFile)) {
        if (options.database.dialect != SqlDialect::PostgreSql)
            refuse(QStringLiteral("--db-password-file applies to a PostgreSQL database only"));
        options.database.readPasswordFile(parser.value(passwordFile));
    }
    options.token = parser.isSet(tokenFile) ? readTokenFile(parser.value(tokenFile)) : qgetenv("RCD_TOKEN").trimmed();
    options.init = parser.isSet(init);
    options.demo = parser.isSet(demo);
    if (parser.isSet(demoScale) && !options.demo)
        refuse(QStringLiteral("--demo-scale goes with --demo"));
    options.demoScale = parser.isSet(demoScale) ? int(readPositive(QStringLiteral("--demo-scale"), parser.value(demoScale)))
                                                : Storage::DemoData::defaultScale;
    options.serve = !parser.isSet(noServe);
    if (parser.isSet(busyTimeout))
        options.busyTimeoutMs = int(readPositive(QStringLiteral("--busy-timeout"), parser.value(busyTimeout)));
    options.threads = parser.isSet(threads) ? int(readPositive(QStringLiteral("--threads"), parser.value(threads), 1024))
                                            : Rpc::WorkerPool::defaultThreads();
    const qint64 most = std::numeric_limits<qint64>::max() / 1000; // a transfer's time is computed in milliseconds
    const auto readBytes = [&](const QCommandLineOption &option, std::uint64_t &value) {
        if (parser.isSet(option))
            value = std::uint64_t(readPositive(QLatin1String("--") + option.names().first(), parser.value(option), most));
    };
    const auto readMs = [&](const QCommandLineOption &option, std::chrono::milliseconds &value) {
        if (parser.isSet(option))
            value = std::chrono::milliseconds(readPositive(QLatin1String("--") + option.names().first(), parser.value(option)));
    };
    readBytes(maxBody, options.limits.maxBodyBytes);
    readBytes(maxMemory, options.limits.maxMemoryBytes);
    readBytes(minRate, options.limits.minBytesPerSecond);
    readMs(headTimeout, options.limits.headTimeout);
    readMs(bodyTimeout, options.limits.bodyTimeout);
    readMs(idleTimeout, options.limits.idleTimeout);
    if (parser.isSet(maxConnections))
        options.limits.maxConnections = int(readPositive(QStringLiteral("--max-connections"), parser.value(maxConnections)));
    if (options.limits.maxMemoryBytes < options.limits.maxBodyBytes)
        refuse(QStringLiteral("--max-memory (%1) must hold at least one body of --max-body (%2)")
                   .arg(options.limits.maxMemoryBytes).arg(options.limits.maxBodyBytes));
    if (options.serve && options.token.isEmpty() && !options.address.isLoopback())
        refuse(QStringLiteral("refusing to listen on %1 without a token: give --token-file or RCD_TOKEN, or listen on loopback")
                   .arg(options.addressText));
    return options;
}
