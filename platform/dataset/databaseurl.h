#pragma once
// Where a database lives, as the server's "--db" and the host's database setting name it; both
// read it here, so they accept the same URLs.
//
//   sqlite:PATH                                 a SQLite file
//   postgresql://[USER@]HOST[:PORT]/DB          a PostgreSQL database ("postgres://" too, as
//                                               libpq has it); no user: libpq's default
//
// A PostgreSQL password never travels in the URL, where it would show in process lists and
// shell history: it comes from a password file (first line) or from PGPASSWORD, which libpq
// reads itself.

#include <QString>
#include <stdexcept>

enum class SqlDialect { Sqlite, PostgreSql };

struct DatabaseUrl {
    SqlDialect dialect = SqlDialect::Sqlite;
    QString path;      // SQLite
    QString user;      // PostgreSQL; empty: libpq's default
    QString host;
    int port = 5432;
    QString database;
    QString password;  // from a password file only; empty means "leave it to libpq"

    // Throws DatabaseUrlError.
    static DatabaseUrl parse(const QString &url);

    // Reads the first line of FILE as the password; throws std::runtime_error when unreadable.
    void readPasswordFile(const QString &fileName);

    // The URL again, without any secret, for messages.
    QString display() const;
};

// What is wrong with a URL; what() says it to an operator, in English. Never repeats a secret.
class DatabaseUrlError : public std::invalid_argument {
public:
    enum class Fault { UnknownScheme, NoPath, Malformed, Password, Options, Incomplete };

    DatabaseUrlError(Fault fault, const QString &why);
    Fault fault() const { return m_fault; }

private:
    Fault m_fault;
};
