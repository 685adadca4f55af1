// rcd-appserver: the application server of the revenue-code module. See --help.

#include "database.h"
#include "demodata.h"
#include "dispatcher.h"
#include "exchangecommand.h"
#include "rdmrelaccodrece.h"
#include "rpcserver.h"
#include "schema.h"
#include "serveroptions.h"
#include "terminationwatcher.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <cstdio>
#include <stdexcept>

namespace {

QLoggingCategory::CategoryFilter s_defaultLogFilter = nullptr;

// Qt's HTTP server dumps whole requests, the Authorization header with the token included,
// at debug level. No logging rule an operator turns on may bring that back.
void keepRequestsOutOfTheLog(QLoggingCategory *category)
{
    s_defaultLogFilter(category);
    if (qstrncmp(category->categoryName(), "qt.httpserver", 13) == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
    }
}

int fail(const QString &message, int code = 1)
{
    std::fprintf(stderr, "rcd-appserver: %s\n", qPrintable(message));
    return code;
}

QString describe(const Storage::DatabaseError &error)
{
    // The driver's text helps the operator here (no request is involved), but a connection
    // error can name the user, never the password.
    return QStringLiteral("database error (%1): %2").arg(error.nativeCode(), error.detail());
}

int serve(const ServerOptions &options, Storage::Database &db)
{
    Rpc::Dispatcher dispatcher(db);
    dispatcher.addModule(Rcd52300::remoteModule());
    Rpc::RpcServer server(dispatcher, options.token.isEmpty() ? Rpc::BearerToken() : Rpc::BearerToken(options.token),
                          options.maxBodyBytes);
    const quint16 port = server.listen(options.address, options.port);
    if (port == 0)
        return fail(QStringLiteral("cannot listen on %1:%2: %3").arg(options.addressText).arg(options.port).arg(server.errorString()));
    TerminationWatcher termination;
    std::printf("listening on %s:%u\n", qPrintable(options.addressText), unsigned(port));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    s_defaultLogFilter = QLoggingCategory::installFilter(keepRequestsOutOfTheLog);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rcd-appserver"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RCD_VERSION));

    ServerOptions options;
    std::optional<ExchangeCommand> exchange;
    try {
        QStringList arguments = QCoreApplication::arguments();
        exchange = ExchangeCommand::take(arguments);
        options = ServerOptions::parse(arguments);
    } catch (const std::exception &error) {
        return fail(QString::fromUtf8(error.what()), 2);
    }

    try {
        Storage::Database db(options.database);
        db.setBusyTimeout(std::chrono::milliseconds(options.busyTimeoutMs));
        db.open();
        if (options.init)
            Storage::Schema::create(db);
        if (!Storage::Schema::isPresent(db))
            return fail(QStringLiteral("%1 has no schema yet; run with --init").arg(options.database.display()));
        if (options.demo)
            Storage::DemoData::seed(db, options.demoScale);
        if (exchange)
            return exchange->run(db);
        if (!options.serve)
            return 0;
        return serve(options, db);
    } catch (const Storage::DatabaseError &error) {
        return fail(describe(error));
    } catch (const std::exception &error) {
        return fail(QString::fromUtf8(error.what()));
    }
}
