/*
 * Ties the changes of a call to a history row. enter() inserts that row, reads back its number and
 * publishes it: as a transaction setting on PostgreSQL, in the HISTATUAL table on SQLite. Both
 * steps need the transaction that makes the changes.
 */
#include "storage/changeauthor.h"

#include "storage/query.h"

#include <QDateTime>
#include <stdexcept>

namespace Storage {

void ChangeAuthor::enter(Database &db) const
{
    Query call(db, QStringLiteral("INSERT INTO HISTCHAMADA (DTALTERACAO, CDUSUARIO, IDLOCAL, DSORIGEM, NMMETODO) "
                                  "VALUES (?, ?, ?, ?, ?) RETURNING NRCHAMADA"));
    call.bind(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")))
        .bind(who)
        .bind(local ? QStringLiteral("S") : QStringLiteral("N"))
        .bind(address)
        .bind(method)
        .exec();
    if (!call.next())
        throw std::runtime_error("the call's history row got no number");
    const qint64 number = call.value(0).toLongLong();
    if (db.dialect() == SqlDialect::PostgreSql) // local to the transaction: other connections have their own
        Query(db, QStringLiteral("SELECT set_config('rcd.chamada', ?, true)")).bind(QString::number(number)).exec();
    else
        Query(db, QStringLiteral("UPDATE HISTATUAL SET NRCHAMADA = ?")).bind(number).exec();
}

// PostgreSQL drops its setting when the transaction ends; SQLite's number is stored in a table and
// would outlast the commit, so it is set back to 0.
void ChangeAuthor::leave(Database &db)
{
    if (db.dialect() == SqlDialect::Sqlite)
        Query(db, QStringLiteral("UPDATE HISTATUAL SET NRCHAMADA = 0")).exec();
}

} // namespace Storage
