#pragma once
// Where the server's database lives, read from the "--db" URL.
//
//   sqlite:PATH                          a SQLite file (created when missing)
//   postgresql://USER@HOST:PORT/DB       a PostgreSQL database
//
// A PostgreSQL password never travels in the URL, where it would show in process lists and
// shell history: it comes from a password file (first line) or from PGPASSWORD, which libpq
// reads itself.

#include <QString>

namespace Storage {

enum class Dialect { Sqlite, PostgreSql };

struct DatabaseUrl {
    Dialect dialect = Dialect::Sqlite;
    QString path;      // SQLite
    QString user;      // PostgreSQL
    QString host;
    int port = 5432;
    QString database;
    QString password;  // from a password file only; empty means "leave it to libpq"

    // Throws std::invalid_argument with a message for the operator.
    static DatabaseUrl parse(const QString &url);

    // Reads the first line of FILE as the password; throws std::runtime_error when unreadable.
    void readPasswordFile(const QString &fileName);

    // The URL again, without any secret, for messages.
    QString display() const;
};

} // namespace Storage
