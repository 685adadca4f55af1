/*
 * Sends statements over one libpq connection and hands back their results, with one command under
 * way at a time. Whatever sends first calls settle(), which lets a streaming reader keep its
 * remaining rows and drops other leftovers; take() then fetches results until a null marks the
 * end. A held-back BEGIN travels with the next statement from send() or execute(), and its
 * failures are marked with atBegin().
 */
#include "storage/pgchannel.h"

#include <libpq-fe.h>
#include <optional>
#include <utility>

namespace Storage {

namespace {

// A missing result counts as a failure; a single row counts as success because streaming delivers
// rows that way.
bool succeeded(const PGresult *result)
{
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE;
}

} // namespace

DatabaseError pgFailure(PGconn *conn, const PGresult *result)
{
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char *message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn);
    // Without an SQLSTATE the error is libpq's own: the connection is gone.
    const bool lost = !state || PQstatus(conn) == CONNECTION_BAD;
    // A bad connection hides even an SQLSTATE the server sent, so callers see an empty one for
    // every lost connection.
    return DatabaseError::postgres(lost ? QString() : QString::fromLatin1(state), QString::fromUtf8(message).trimmed());
}

// Forgets all state of the previous connection without reading from it.
void PgChannel::attach(PGconn *conn)
{
    m_conn = conn;
    m_heldBack.clear();
    m_onItsWay = m_pipelined = false;
    m_reader = nullptr;
}

bool PgChannel::dropHeldBack()
{
    return !std::exchange(m_heldBack, QByteArray()).isEmpty();
}

PgResult PgChannel::run(const QByteArray &sql, const PgParameters &parameters)
{
    send(sql, parameters, false);
    PgResult result = take();
    // Reads up to the closing null before any throw, so the connection is free for the next
    // statement and out of pipeline mode.
    discardRest();
    if (!succeeded(result.get()))
        throw pgFailure(m_conn, result.get());
    return result;
}

void PgChannel::stream(const QByteArray &sql, const PgParameters &parameters, PgRowReader &reader)
{
    send(sql, parameters, true);
    // Set only after send(), whose settle() would otherwise treat this reader as the previous one.
    m_reader = &reader;
}

void PgChannel::execute(const QByteArray &sql)
{
    settle();
    const QByteArray begin = std::exchange(m_heldBack, QByteArray());
    // The simple protocol runs every statement of the text, BEGIN first when held back, and
    // answers each with a result of its own.
    if (PQsendQuery(m_conn, (begin.isEmpty() ? sql : begin + "; " + sql).constData()) != 1) {
        const DatabaseError error = pgFailure(m_conn, nullptr);
        throw begin.isEmpty() ? error : error.atBegin();
    }
    m_onItsWay = true;
    if (!begin.isEmpty()) {
        PgResult begun = take();
        if (!succeeded(begun.get())) {
            const DatabaseError error = pgFailure(m_conn, begun.get()).atBegin();
            discardRest();
            throw error;
        }
    }
    std::optional<DatabaseError> failed;
    // Keeps reading after a failure, since the connection takes no new command until the null; the
    // first error is the one reported.
    while (PgResult result = take())
        if (!succeeded(result.get()) && !failed)
            failed = pgFailure(m_conn, result.get());
    if (failed)
        throw *failed;
}

// Does not throw: if sending fails, m_onItsWay stays false and take() returns null at once.
void PgChannel::post(const QByteArray &sql)
{
    settle();
    m_onItsWay = PQsendQuery(m_conn, sql.constData()) == 1;
}

PgResult PgChannel::take()
{
    if (!m_onItsWay)
        return PgResult(nullptr, &PQclear);
    PgResult result(PQgetResult(m_conn), &PQclear);
    if (!result) {
        m_onItsWay = false;
        m_reader = nullptr;
        if (m_pipelined)
            leavePipeline();
    }
    return result;
}

void PgChannel::abandon(const PgRowReader &reader)
{
    // A reader that has already been settled no longer matches, so it cannot drop the results of a
    // later statement.
    if (m_reader == &reader)
        discardRest();
}

// The reader of the rows on their way keeps them; anything else on its way is dropped.
void PgChannel::settle()
{
    if (PgRowReader *reader = std::exchange(m_reader, nullptr))
        reader->keepRest();
    discardRest();
}

void PgChannel::discardRest()
{
    while (take()) {
    }
}

// A statement with parameters cannot share its text with BEGIN as in execute(), so a pipeline
// carries both in one round trip.
void PgChannel::send(const QByteArray &sql, const PgParameters &parameters, bool rowByRow)
{
    settle();
    const QByteArray begin = std::exchange(m_heldBack, QByteArray());
    m_pipelined = !begin.isEmpty();
    const auto sendStatement = [&](const QByteArray &text, const PgParameters &values) {
        return PQsendQueryParams(m_conn, text.constData(), int(values.values.size()), values.types.data(), values.values.data(),
                                 nullptr, nullptr, 0) == 1;
    };
    if (m_pipelined
        && (PQenterPipelineMode(m_conn) != 1 || !sendStatement(begin, {}) || !sendStatement(sql, parameters)
            || PQpipelineSync(m_conn) != 1)) {
        const DatabaseError error = pgFailure(m_conn, nullptr).atBegin();
        m_pipelined = false;
        PQexitPipelineMode(m_conn);
        throw error;
    }
    if (!m_pipelined && !sendStatement(sql, parameters))
        throw pgFailure(m_conn, nullptr);
    m_onItsWay = true;
    if (m_pipelined)
        takeBegin();
    // Must follow takeBegin(), so that the mode applies to the statement and not to BEGIN.
    if (rowByRow && PQsetSingleRowMode(m_conn) != 1)
        throw DatabaseError::postgres(QString(), QStringLiteral("cannot read the rows one at a time"));
}

// BEGIN's own result, and the end of its results, in the pipeline before the statement's.
void PgChannel::takeBegin()
{
    PgResult begun(PQgetResult(m_conn), &PQclear);
    if (!succeeded(begun.get())) {
        const DatabaseError error = pgFailure(m_conn, begun.get()).atBegin();
        // Left unread, this null would look to discardRest() like the end of the statement's
        // results.
        if (PQstatus(m_conn) != CONNECTION_BAD)
            PQclear(PQgetResult(m_conn)); // the end of BEGIN's results
        discardRest();
        throw error;
    }
    PQclear(PQgetResult(m_conn));
}

// After a pipeline's last statement comes its sync; on a lost connection, never.
void PgChannel::leavePipeline()
{
    m_pipelined = false;
    // Stops at the sync, or after two nulls in a row, when nothing more is coming.
    for (int nothing = 0; nothing < 2 && PQstatus(m_conn) != CONNECTION_BAD;) {
        const PgResult result(PQgetResult(m_conn), &PQclear);
        if (!result) {
            ++nothing;
            continue;
        }
        if (PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC)
            break;
        nothing = 0;
    }
    PQexitPipelineMode(m_conn);
}

} // namespace Storage
