#include "changeauthor.h"

#include "query.h"

namespace Storage {

void ChangeAuthor::enter(Database &db) const
{
    const QString localFlag = local ? QStringLiteral("S") : QStringLiteral("N");
    if (db.dialect() == Dialect::PostgreSql) {
        // Settings local to the transaction: the server's other connections each have their own.
        Query(db, QStringLiteral("SELECT set_config('rcd.usuario', ?, true), set_config('rcd.local', ?, true), "
                                 "set_config('rcd.origem', ?, true), set_config('rcd.metodo', ?, true)"))
            .bind(who)
            .bind(localFlag)
            .bind(address)
            .bind(method)
            .exec();
        return;
    }
    leave(db);
    Query(db, QStringLiteral("INSERT INTO HISTCONTEXTO (CDUSUARIO, IDLOCAL, DSORIGEM, NMMETODO) VALUES (?, ?, ?, ?)"))
        .bind(who)
        .bind(localFlag)
        .bind(address)
        .bind(method)
        .exec();
}

void ChangeAuthor::leave(Database &db)
{
    if (db.dialect() == Dialect::Sqlite)
        Query(db, QStringLiteral("DELETE FROM HISTCONTEXTO")).exec();
}

} // namespace Storage
