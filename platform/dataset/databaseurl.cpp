/*
 * Splits a database URL into the fields of DatabaseUrl, and writes them back as text for messages.
 * The prefix picks the dialect: a SQLite path is taken as it stands, while a PostgreSQL URL goes
 * through QUrl and is then checked part by part. The first fault found is thrown with its kind,
 * and the password is filled in separately by readPasswordFile().
 */
#include "dataset/databaseurl.h"

#include <QFile>
#include <QUrl>

namespace {

using Fault = DatabaseUrlError::Fault;

[[noreturn]] void refuse(Fault fault, const QString &why)
{
    throw DatabaseUrlError(fault, why);
}

} // namespace

DatabaseUrlError::DatabaseUrlError(Fault fault, const QString &why) : std::invalid_argument(why.toStdString()), m_fault(fault) {}

DatabaseUrl DatabaseUrl::parse(const QString &url)
{
    DatabaseUrl result;
    if (url.startsWith(QLatin1String("sqlite:"))) {
        result.dialect = SqlDialect::Sqlite;
        // Everything after the seven characters of "sqlite:" is the path, with no
        // percent-decoding; "sqlite:rcd.sqlite" gives the relative path "rcd.sqlite".
        result.path = url.mid(7);
        if (result.path.isEmpty())
            refuse(Fault::NoPath, QStringLiteral("database URL \"sqlite:\" needs a file path, as in sqlite:/var/lib/rcd/rcd.sqlite"));
        return result;
    }
    if (!url.startsWith(QLatin1String("postgresql://")) && !url.startsWith(QLatin1String("postgres://")))
        refuse(Fault::UnknownScheme, QStringLiteral("unsupported database URL; use sqlite:PATH or postgresql://USER@HOST:PORT/DB"));

    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        refuse(Fault::Malformed, QStringLiteral("malformed PostgreSQL URL; use postgresql://USER@HOST:PORT/DB"));
    if (!parsed.password().isEmpty())
        refuse(Fault::Password, QStringLiteral("the database URL must not carry a password; use PGPASSWORD or --db-password-file"));
    if (parsed.hasQuery() || parsed.hasFragment())
        refuse(Fault::Options, QStringLiteral("the PostgreSQL URL takes no options; use postgresql://USER@HOST:PORT/DB"));
    result.dialect = SqlDialect::PostgreSql;
    result.user = parsed.userName();
    result.host = parsed.host();
    result.port = parsed.port(5432);
    // Drops the leading slash: "/rcd" gives "rcd". "/a/b" leaves "a/b", which the check below
    // refuses, as it does a missing path.
    result.database = parsed.path().mid(1);
    if (result.host.isEmpty() || result.database.isEmpty() || result.database.contains(QLatin1Char('/')))
        refuse(Fault::Incomplete, QStringLiteral("the PostgreSQL URL needs a host and a database: postgresql://USER@HOST:PORT/DB"));
    return result;
}

void DatabaseUrl::readPasswordFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("cannot read the password file %1: %2")
                                     .arg(fileName, file.errorString()).toStdString());
    QByteArray line = file.readLine();
    // Strips CR LF as well as LF, while blanks stay, since they may belong to the password. Later
    // lines are not read.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        throw std::runtime_error(QStringLiteral("the password file %1 is empty").arg(fileName).toStdString());
    password = QString::fromUtf8(line);
}

QString DatabaseUrl::display() const
{
    if (dialect == SqlDialect::Sqlite)
        return QStringLiteral("sqlite:") + path;
    const QString who = user.isEmpty() ? QString() : user + QLatin1Char('@');
    return QStringLiteral("postgresql://%1%2:%3/%4").arg(who, host).arg(port).arg(database);
}
