#include "storage/pgconnection.h"

#include "storage/databaseerror.h"

#include <QDateTime>
#include <QRegularExpression>
#include <libpq-fe.h>
#include <stdexcept>
#include <vector>

namespace Storage {

namespace {

// Type oids of pg_type, for the values bound and read.
constexpr Oid boolOid = 16, int8Oid = 20, int2Oid = 21, int4Oid = 23, oidOid = 26, float4Oid = 700, float8Oid = 701,
              numericOid = 1700, timestampOid = 1114, timestamptzOid = 1184;

DatabaseError failure(PGconn *conn, const PGresult *result)
{
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char *message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn);
    // Without an SQLSTATE the error is libpq's own: the connection is gone.
    const bool lost = !state || PQstatus(conn) == CONNECTION_BAD;
    return DatabaseError::postgres(lost ? QString() : QString::fromLatin1(state), QString::fromUtf8(message).trimmed());
}

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// The rows a read's cursor hands over at a time: its answer is written as they come, so the
// server never holds the whole result besides the answer.
constexpr int fetchRows = 10000;

// A SELECT that takes no row locks, which a cursor may run as its rows are fetched. A locking
// read runs whole at exec(), as its caller expects every row locked then.
bool readsThroughCursor(const QByteArray &sql)
{
    static const QRegularExpression locking(QStringLiteral(R"(\bFOR\s+(UPDATE|SHARE|NO\s+KEY|KEY)\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return sql.trimmed().left(7).toUpper() == "SELECT " && !locking.match(QString::fromUtf8(sql)).hasMatch();
}

Result checked(PGconn *conn, PGresult *raw)
{
    Result result(raw, &PQclear);
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw failure(conn, result.get());
    return result;
}

// "?" marks outside quotes become $1, $2, ...
QByteArray numberedParameters(const QString &sql)
{
    QByteArray out;
    out.reserve(sql.size() + 16);
    const QByteArray text = sql.toUtf8();
    char quote = 0;
    int number = 0;
    for (const char c : text) {
        if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?') {
            out += '$' + QByteArray::number(++number);
            continue;
        }
        out += c;
    }
    return out;
}

// The results of the statements sent in pipeline mode up to its sync, in order; throws the
// first failure.
std::vector<Result> pipelineResults(PGconn *conn)
{
    std::vector<Result> results;
    std::optional<DatabaseError> failed;
    for (bool separator = false;;) {
        Result result(PQgetResult(conn), &PQclear);
        if (!result) {
            if (separator || PQstatus(conn) == CONNECTION_BAD) // two in a row: nothing more will come
                throw failed.value_or(failure(conn, nullptr));
            separator = true;
            continue;
        }
        separator = false;
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_PIPELINE_SYNC)
            break;
        if (status == PGRES_FATAL_ERROR && !failed)
            failed = failure(conn, result.get());
        results.push_back(std::move(result));
    }
    PQexitPipelineMode(conn);
    if (failed)
        throw *failed;
    return results;
}

class PgStatement : public Statement {
public:
    PgStatement(PGconn *conn, const QString &sql, Cursors &cursors)
        : m_conn(conn)
        , m_sql(numberedParameters(sql))
        , m_cursors(cursors)
        , m_throughCursor(readsThroughCursor(m_sql))
    {
    }

    ~PgStatement() override { closeCursor(); }

    void bind(const QVariant &value) override
    {
        if (m_executed) {
            m_values.clear();
            m_types.clear();
            m_executed = false;
        }
        if (!value.isValid() || value.isNull()) {
            m_values.emplace_back();
            m_types.push_back(0);
            return;
        }
        switch (value.metaType().id()) {
        case QMetaType::Bool:
            m_values.emplace_back(value.toBool() ? "true" : "false");
            m_types.push_back(boolOid);
            return;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            m_values.emplace_back(QByteArray::number(value.toLongLong()));
            m_types.push_back(int8Oid);
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            m_values.emplace_back(QByteArray::number(value.toDouble(), 'g', 17));
            m_types.push_back(float8Oid);
            return;
        case QMetaType::QDateTime:
            m_values.emplace_back(value.toDateTime().toString(Qt::ISODateWithMs).toUtf8());
            m_types.push_back(0);
            return;
        default:
            // A text goes untyped, as a quoted literal would: the statement decides its type.
            m_values.emplace_back(value.toString().toUtf8());
            m_types.push_back(0);
        }
    }

    void exec() override
    {
        std::vector<const char *> values;
        values.reserve(m_values.size());
        for (const QByteArray &value : m_values)
            values.push_back(value.isNull() ? nullptr : value.constData());
        m_executed = true;
        m_row = -1;
        m_result.reset();
        closeCursor();
        // A cursor lives in a transaction; outside one (schema checks) a read runs whole.
        if (!m_throughCursor || PQtransactionStatus(m_conn) != PQTRANS_INTRANS) {
            const QByteArray closing = m_cursors.takeDone();
            if (!closing.isEmpty())
                checked(m_conn, PQexec(m_conn, closing.constData()));
            m_result = checked(m_conn, PQexecParams(m_conn, m_sql.constData(), int(values.size()), m_types.data(),
                                                    values.data(), nullptr, nullptr, 0));
            return;
        }
        // The cursor declared and its first rows fetched in one round trip.
        m_cursor = "rcd_rows_" + QByteArray::number(++m_cursors.declared);
        const QByteArray declare = "DECLARE " + m_cursor + " NO SCROLL CURSOR FOR " + m_sql;
        m_fetch = "FETCH " + QByteArray::number(fetchRows) + " FROM " + m_cursor;
        const QByteArray closing = m_cursors.takeDone();
        if (PQenterPipelineMode(m_conn) != 1)
            throw failure(m_conn, nullptr);
        if ((!closing.isEmpty() && PQsendQueryParams(m_conn, closing.chopped(2).constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
            || PQsendQueryParams(m_conn, declare.constData(), int(values.size()), m_types.data(), values.data(), nullptr, nullptr, 0) != 1
            || PQsendQueryParams(m_conn, m_fetch.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1
            || PQpipelineSync(m_conn) != 1) {
            const DatabaseError error = failure(m_conn, nullptr);
            PQexitPipelineMode(m_conn);
            throw error;
        }
        std::vector<Result> results = pipelineResults(m_conn);
        m_result = std::move(results.back());
        m_fetching = true;
        if (PQntuples(m_result.get()) < fetchRows)
            closeCursor();
    }

    bool next() override
    {
        if (!m_result)
            return false;
        if (m_row + 1 >= PQntuples(m_result.get())) {
            // A full batch may have more behind it.
            if (!m_fetching)
                return false;
            m_result = checked(m_conn, PQexec(m_conn, m_fetch.constData()));
            m_row = -1;
            if (PQntuples(m_result.get()) < fetchRows)
                closeCursor();
            if (PQntuples(m_result.get()) == 0)
                return false;
        }
        ++m_row;
        return true;
    }

    QVariant value(int column) const override
    {
        const PGresult *result = m_result.get();
        if (PQgetisnull(result, m_row, column))
            return QVariant();
        const char *text = PQgetvalue(result, m_row, column);
        const int size = PQgetlength(result, m_row, column);
        switch (PQftype(result, column)) {
        case boolOid: return QVariant(text[0] == 't');
        case int2Oid:
        case int4Oid:
        case int8Oid:
        case oidOid: return QVariant(QByteArray::fromRawData(text, size).toLongLong());
        case float4Oid:
        case float8Oid:
        case numericOid: return QVariant(QByteArray::fromRawData(text, size).toDouble());
        case timestampOid:
        case timestamptzOid:
            return QDateTime::fromString(QString::fromLatin1(text, size).replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODateWithMs);
        default: return QString::fromUtf8(text, size);
        }
    }

    std::optional<QByteArrayView> utf8(int column) const override
    {
        if (PQgetisnull(m_result.get(), m_row, column))
            return std::nullopt;
        return QByteArrayView(PQgetvalue(m_result.get(), m_row, column), PQgetlength(m_result.get(), m_row, column));
    }

    int rowsAffected() const override { return m_result ? QByteArray(PQcmdTuples(m_result.get())).toInt() : 0; }

private:
    // Its cursor, read to its end or no longer wanted, is closed with the next statement.
    void closeCursor()
    {
        if (m_fetching)
            m_cursors.done += "CLOSE " + m_cursor + "; ";
        m_fetching = false;
    }

    PGconn *m_conn;
    QByteArray m_sql;
    Cursors &m_cursors;
    bool m_throughCursor;
    bool m_fetching = false; // more rows may come from m_cursor
    QByteArray m_cursor;
    QByteArray m_fetch;
    std::vector<QByteArray> m_values; // a null QByteArray is NULL
    std::vector<Oid> m_types;
    Result m_result{nullptr, &PQclear};
    int m_row = -1;
    bool m_executed = false;
};

} // namespace

PgConnection::PgConnection(const DatabaseUrl &url)
    : m_url(url)
{
}

PgConnection::~PgConnection()
{
    close();
}

void PgConnection::open()
{
    close();
    m_cursors.done.clear();
    const QByteArray host = m_url.host.toUtf8(), port = QByteArray::number(m_url.port), user = m_url.user.toUtf8(),
                     dbname = m_url.database.toUtf8(), password = m_url.password.toUtf8();
    std::vector<const char *> keys{"host", "port", "user", "dbname", "connect_timeout", "application_name"};
    std::vector<const char *> values{host.constData(), port.constData(), user.constData(), dbname.constData(), "10", "rcd-appserver"};
    if (!m_url.password.isEmpty()) {
        keys.push_back("password");
        values.push_back(password.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    m_conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QString message = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        close();
        throw DatabaseError(DatabaseError::Kind::Connection, QStringLiteral("?"), message);
    }
}

void PgConnection::close()
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
}

void PgConnection::execute(const QString &sql)
{
    // The cursors done with are closed on the same round trip; outside a sound transaction
    // they are gone already, or go with its rollback.
    const QByteArray closing = m_cursors.takeDone();
    const bool inTransaction = PQtransactionStatus(m_conn) == PQTRANS_INTRANS;
    checked(m_conn, PQexec(m_conn, ((inTransaction ? closing : QByteArray()) + sql.toUtf8()).constData()));
}

std::unique_ptr<Statement> PgConnection::prepare(const QString &sql)
{
    return std::make_unique<PgStatement>(m_conn, sql, m_cursors);
}

QStringList PgConnection::tables()
{
    const Result result = checked(m_conn, PQexec(m_conn, "SELECT tablename FROM pg_tables WHERE schemaname = current_schema()"));
    QStringList names;
    for (int row = 0; row < PQntuples(result.get()); ++row)
        names << QString::fromUtf8(PQgetvalue(result.get(), row, 0));
    return names;
}

// PostgreSQL's history triggers run once per statement already; only a superuser could switch
// them off (session_replication_role), and the server is none.
void PgConnection::setSchemaTriggers(bool)
{
    throw std::logic_error("PostgreSQL's triggers are not switched off for a connection");
}

} // namespace Storage
