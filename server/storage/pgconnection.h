#pragma once
// A PostgreSQL database through libpq, on the extended protocol: each statement is parsed,
// bound and run in one round trip with its values as parameters, never in its text. A plain
// read runs through a cursor declared and first fetched in that same round trip, so that its
// rows reach the answer a batch at a time. The price: PostgreSQL plans a cursor without
// parallel workers, so a long sorted read takes longer than the same statement run whole.

#include "dataset/databaseurl.h"
#include "storage/connection.h"

#include <utility>

struct pg_conn;

namespace Storage {

// The cursors a connection's reads declare: their names, and those done with, which are closed
// with the next statement sent (an open cursor, even one read to its end, keeps its tables in
// use until the transaction ends).
struct Cursors {
    quint64 declared = 0;
    QByteArray done; // "CLOSE a; CLOSE b; "

    // The statements to send before sql on the same round trip, now taken.
    QByteArray takeDone() { return std::exchange(done, QByteArray()); }
};

class PgConnection : public Connection {
public:
    explicit PgConnection(const DatabaseUrl &url);
    ~PgConnection() override;

    void open() override;
    void close() override;
    void execute(const QString &sql) override;
    std::unique_ptr<Statement> prepare(const QString &sql) override;
    QStringList tables() override;
    void setSchemaTriggers(bool enabled) override;

private:
    DatabaseUrl m_url;
    pg_conn *m_conn = nullptr;
    Cursors m_cursors;
};

} // namespace Storage
