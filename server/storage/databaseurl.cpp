/*
 * Reads the database URL into its fields and refuses what the server cannot use, with a message
 * that shows the accepted form. parse() picks the dialect by prefix and fills only that dialect's
 * fields; it opens nothing. The password is added separately by readPasswordFile(), and display()
 * rebuilds the URL without it.
 */
#include "databaseurl.h"

#include <QFile>
#include <QUrl>
#include <stdexcept>

namespace Storage {

namespace {

[[noreturn]] void refuse(const QString &why)
{
    throw std::invalid_argument(why.toStdString());
}

} // namespace

DatabaseUrl DatabaseUrl::parse(const QString &url)
{
    DatabaseUrl result;
    if (url.startsWith(QLatin1String("sqlite:"))) {
        result.dialect = Dialect::Sqlite;
        // Skips the seven characters of "sqlite:"; the rest is taken as it stands, with no
        // percent-decoding.
        result.path = url.mid(7);
        if (result.path.isEmpty())
            refuse(QStringLiteral("database URL \"sqlite:\" needs a file path, as in sqlite:/var/lib/rcd/rcd.sqlite"));
        return result;
    }
    if (!url.startsWith(QLatin1String("postgresql://")))
        refuse(QStringLiteral("unsupported database URL; use sqlite:PATH or postgresql://USER@HOST:PORT/DB"));

    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        refuse(QStringLiteral("malformed PostgreSQL URL; use postgresql://USER@HOST:PORT/DB"));
    if (!parsed.password().isEmpty())
        refuse(QStringLiteral("the database URL must not carry a password; use PGPASSWORD or --db-password-file"));
    if (parsed.hasQuery() || parsed.hasFragment())
        refuse(QStringLiteral("the PostgreSQL URL takes no options; use postgresql://USER@HOST:PORT/DB"));
    result.dialect = Dialect::PostgreSql;
    result.user = parsed.userName();
    result.host = parsed.host();
    result.port = parsed.port(5432);
    // The path starts with a slash: "/rcd" gives the database "rcd", while "/a/b" leaves "a/b" and
    // is refused below.
    result.database = parsed.path().mid(1);
    if (result.user.isEmpty() || result.host.isEmpty() || result.database.isEmpty() || result.database.contains(QLatin1Char('/')))
        refuse(QStringLiteral("the PostgreSQL URL needs a user, a host and a database: postgresql://USER@HOST:PORT/DB"));
    return result;
}

void DatabaseUrl::readPasswordFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("cannot read the password file %1: %2")
                                     .arg(fileName, file.errorString()).toStdString());
    // Only line endings are cut, be they LF or CR LF; spaces stay, as they may belong to the
    // password. A blank first line counts as empty even if text follows it.
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        throw std::runtime_error(QStringLiteral("the password file %1 is empty").arg(fileName).toStdString());
    password = QString::fromUtf8(line);
}

QString DatabaseUrl::display() const
{
    if (dialect == Dialect::Sqlite)
        return QStringLiteral("sqlite:") + path;
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host).arg(port).arg(database);
}

} // namespace Storage
