#pragma once
// The one command at a time a libpq connection has in flight, and what rides with it.
//
// A transaction's BEGIN is held back and goes in the same round trip as the transaction's
// first statement (pipeline mode), so a call pays no round trip of its own for it. A failure of
// the BEGIN itself is thrown marked DatabaseError::atBegin(): nothing after it ran.
//
// A read comes a row at a time (single-row mode): PostgreSQL runs the statement whole, with
// parallel workers where they help, while the server holds one row of it at a time. Only one
// command's rows can be on their way: before another command is sent, the rows its reader has
// not taken yet are handed to that reader to keep.

#include "storage/databaseerror.h"

#include <QByteArray>
#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;

namespace Storage {

using PgResult = std::unique_ptr<pg_result, void (*)(pg_result *)>;

// What went wrong, from the result that says so, or from the connection when there is none.
DatabaseError pgFailure(pg_conn *conn, const pg_result *result);

// Positional values in PostgreSQL's text form; a null pointer is NULL, a type of 0 lets the
// statement decide.
struct PgParameters {
    std::vector<const char *> values;
    std::vector<unsigned int> types;
};

class PgRowReader {
public:
    // Takes every result still to come of its command (PgChannel::take() until nothing).
    virtual void keepRest() = 0;

protected:
    ~PgRowReader() = default;
};

class PgChannel {
public:
    // A fresh session: nothing held back, nothing on its way.
    void attach(pg_conn *conn);
    pg_conn *conn() const { return m_conn; }

    // sql goes ahead of the next command, in its round trip.
    void holdBack(const QByteArray &sql) { m_heldBack = sql; }
    // Forgets what was held back; true when there was something, which then never ran.
    bool dropHeldBack();

    // A statement with parameters, its whole result; throws its failure.
    PgResult run(const QByteArray &sql, const PgParameters &parameters);
    // A statement with parameters whose results reader takes one row at a time from take().
    void stream(const QByteArray &sql, const PgParameters &parameters, PgRowReader &reader);
    // Statements without parameters, any number in one text; throws the first failure.
    void execute(const QByteArray &sql);
    // sql sent on its way; its answer, whatever it is, is taken and dropped with the next
    // command. A lost connection shows at the next command.
    void post(const QByteArray &sql);

    // The next result of the command on its way; none once all of it has come.
    PgResult take();
    // Drops what is left of reader's results, when reader's command is the one on its way.
    void abandon(const PgRowReader &reader);

private:
    void settle();
    void send(const QByteArray &sql, const PgParameters &parameters, bool rowByRow);
    void takeBegin();
    void leavePipeline();
    void discardRest();

    pg_conn *m_conn = nullptr;
    QByteArray m_heldBack;
    bool m_onItsWay = false;  // a command's results are still to be taken
    bool m_pipelined = false; // ... and its sync after them
    PgRowReader *m_reader = nullptr;
};

} // namespace Storage
