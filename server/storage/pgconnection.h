#pragma once
// A PostgreSQL database through libpq, on the extended protocol: each statement is parsed,
// bound and run in one round trip with its values as parameters, never in its text.

#include "connection.h"
#include "databaseurl.h"

struct pg_conn;

namespace Storage {

class PgConnection : public Connection {
public:
    explicit PgConnection(const DatabaseUrl &url);
    ~PgConnection() override;

    void open() override;
    void close() override;
    void execute(const QString &sql) override;
    std::unique_ptr<Statement> prepare(const QString &sql) override;
    QStringList tables() override;

private:
    DatabaseUrl m_url;
    pg_conn *m_conn = nullptr;
};

} // namespace Storage
