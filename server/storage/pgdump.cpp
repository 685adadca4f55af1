#include "storage/pgdump.h"

#include <QProcess>
#include <stdexcept>

namespace Storage::PgDump {

namespace {

void run(const QString &program, const QStringList &arguments, const DatabaseUrl &url)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGHOST"), url.host);
    environment.insert(QStringLiteral("PGPORT"), QString::number(url.port));
    environment.insert(QStringLiteral("PGUSER"), url.user);
    environment.insert(QStringLiteral("PGDATABASE"), url.database);
    environment.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    if (!url.password.isEmpty())
        environment.insert(QStringLiteral("PGPASSWORD"), url.password);

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted())
        throw std::runtime_error(QStringLiteral("cannot run %1 (from the package postgresql-client): %2")
                                     .arg(program, process.errorString()).toStdString());
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(QStringLiteral("%1 failed: %2")
                                     .arg(program, QString::fromLocal8Bit(process.readAll()).trimmed()).toStdString());
}

} // namespace

void save(const DatabaseUrl &url, const QString &file)
{
    // pg_dump reads in one repeatable-read transaction: one state of the database, whatever
    // the server writes meanwhile. --no-password: fail rather than wait at a prompt.
    run(QStringLiteral("pg_dump"), {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                                    QStringLiteral("--file=") + file}, url);
}

void restore(const DatabaseUrl &url, const QString &file)
{
    run(QStringLiteral("pg_restore"), {QStringLiteral("--list"), QStringLiteral("--file=/dev/null"), file}, url);
    // An empty --dbname makes pg_restore connect, to the database of PGDATABASE.
    run(QStringLiteral("pg_restore"), {QStringLiteral("--dbname="), QStringLiteral("--single-transaction"),
                                       QStringLiteral("--exit-on-error"), QStringLiteral("--clean"),
                                       QStringLiteral("--if-exists"), QStringLiteral("--no-owner"),
                                       QStringLiteral("--no-privileges"), QStringLiteral("--no-password"), file},
        url);
}

} // namespace Storage::PgDump
