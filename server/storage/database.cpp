#include "database.h"

#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QElapsedTimer>

Q_LOGGING_CATEGORY(lcStorage, "rcd.storage")

namespace Storage {

Database::Database(const DatabaseUrl &url, const QString &connectionName)
    : m_url(url)
    , m_connectionName(connectionName)
{
    m_db = QSqlDatabase::addDatabase(m_url.dialect == SqlDialect::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"),
                                     m_connectionName);
    if (m_url.dialect == SqlDialect::Sqlite) {
        m_db.setDatabaseName(m_url.path);
        m_writers = WriterQueue::of(m_url.path);
    } else {
        m_db.setHostName(m_url.host);
        m_db.setPort(m_url.port);
        m_db.setUserName(m_url.user);
        m_db.setDatabaseName(m_url.database);
        if (!m_url.password.isEmpty())
            m_db.setPassword(m_url.password);
        m_db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=rcd-appserver"));
    }
}

Database::~Database()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

// One wait of SQLite's busy handler, before the transaction is rolled back and tried again.
int Database::lockWaitMs() const
{
    return int(qMin<qint64>(2000, qMax<qint64>(1, m_busyTimeout.count())));
}

void Database::open()
{
    if (m_url.dialect == SqlDialect::Sqlite)
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(lockWaitMs()));
    if (!m_db.open())
        throw DatabaseError(DatabaseError::Kind::Connection, m_db.lastError().nativeErrorCode(),
                            m_db.lastError().text());
    configureSession();
}

void Database::configureSession()
{
    if (m_url.dialect == SqlDialect::PostgreSql) {
        // Without it a row lock held elsewhere would hold a call forever. The whole budget in
        // one wait: PostgreSQL queues the waiters for a lock in order, and a call that gave up
        // its place to try again later could be overtaken again and again by the server's
        // other workers. Deadlocks it detects itself, and the call is retried at once.
        execute(QStringLiteral("SET lock_timeout = %1").arg(qMax<qint64>(1, m_busyTimeout.count())));
        // A server killed in the middle of a long statement would otherwise leave it running,
        // with its locks, until it ends.
        execute(QStringLiteral("SET client_connection_check_interval = 1000"));
        return;
    }
    // WAL lets the host read the file while the server writes; the journal mode stays with
    // the file, foreign keys must be asked for on every connection.
    execute(QStringLiteral("PRAGMA journal_mode=WAL"));
    execute(QStringLiteral("PRAGMA foreign_keys=ON"));
}

void Database::execute(const QString &sql)
{
    QSqlQuery query(m_db);
    if (!query.exec(sql))
        throw DatabaseError::from(query.lastError(), m_url.dialect);
}

void Database::begin(Access access)
{
    // SQLite: a write transaction takes its lock up front, so it waits in the busy handler
    // instead of failing halfway when it upgrades from reading.
    const QString sql = (m_url.dialect == SqlDialect::Sqlite && access == Access::Write)
        ? QStringLiteral("BEGIN IMMEDIATE")
        : QStringLiteral("BEGIN");
    QSqlQuery query(m_db);
    if (query.exec(sql))
        return;
    const DatabaseError error = DatabaseError::from(query.lastError(), m_url.dialect);
    if (error.kind() != DatabaseError::Kind::Connection)
        throw error;
    // Nothing of the call has run yet, so a lost connection can be opened again safely.
    qCWarning(lcStorage, "database connection lost (code %s); reconnecting", qPrintable(error.nativeCode()));
    reopen();
    QSqlQuery again(m_db);
    if (!again.exec(sql))
        throw DatabaseError::from(again.lastError(), m_url.dialect);
}

bool Database::answers()
{
    // On SQLite a query without a table never reads the file.
    const QString probe = m_url.dialect == SqlDialect::Sqlite ? QStringLiteral("SELECT COUNT(*) FROM sqlite_schema")
                                                           : QStringLiteral("SELECT 1");
    try {
        execute(probe);
        return true;
    } catch (const DatabaseError &error) {
        if (error.kind() != DatabaseError::Kind::Connection)
            return false;
    }
    try {
        reopen();
        execute(probe);
        return true;
    } catch (const DatabaseError &) {
        return false;
    }
}

void Database::reopen()
{
    m_db.close();
    open();
}

void Database::rollbackQuietly()
{
    QSqlQuery query(m_db);
    query.exec(QStringLiteral("ROLLBACK"));
}

void Database::inTransaction(Access access, const std::function<void()> &body)
{
    QElapsedTimer clock;
    clock.start();
    std::unique_lock<std::timed_mutex> turn;
    if (m_writers && access == Access::Write && !m_writers->waitTurn(turn, m_busyTimeout))
        throw DatabaseError(DatabaseError::Kind::Busy, QStringLiteral("queue"),
                            QStringLiteral("other writers of this server held the database for the whole wait"));
    int pauseMs = 10;
    for (bool retry = false;; retry = true) {
        try {
            begin(access);
            if (m_url.dialect == SqlDialect::PostgreSql && retry) // a retry waits only for what is left of the budget
                execute(QStringLiteral("SET LOCAL lock_timeout = %1").arg(qMax<qint64>(1, m_busyTimeout.count() - clock.elapsed())));
            body();
            QSqlQuery commit(m_db);
            if (!commit.exec(QStringLiteral("COMMIT")))
                throw DatabaseError::from(commit.lastError(), m_url.dialect).atCommit();
            return;
        } catch (const DatabaseError &error) {
            rollbackQuietly();
            if (error.kind() != DatabaseError::Kind::Busy || clock.elapsed() >= m_busyTimeout.count())
                throw;
            qCInfo(lcStorage, "database busy (code %s); retrying the transaction", qPrintable(error.nativeCode()));
        } catch (...) {
            rollbackQuietly();
            throw;
        }
        QThread::msleep(pauseMs);
        pauseMs = qMin(pauseMs * 2, 200);
    }
}

} // namespace Storage
