/*
 * Reads the stored relationships into two maps from key to revenue code, one for defaults and one
 * for participants. read builds its keys with the same two functions that callers can use, so both
 * sides of a comparison agree on the format.
 */
#include "storedstate.h"

#include "storage/query.h"

namespace StoredState {

QString defaultKey(const QString &tax)
{
    return tax;
}

QString participantKey(const QString &type, const QString &code, const QString &tax)
{
    return type + u'|' + code + u'|' + tax;
}

Snapshot read(Storage::Database &db)
{
    Snapshot snapshot;
    db.inTransaction(Storage::Access::Read, [&] {
        // Empties the result whenever the body runs, so a repeated run could not leave rows of an
        // earlier one behind.
        snapshot = {};
        Storage::Query defaults(db, QStringLiteral("SELECT CDIMPOSTO, CDRECEITA FROM RELACCODRECIMP"));
        defaults.exec();
        while (defaults.next())
            snapshot.defaults.insert(defaultKey(defaults.text(0)), defaults.text(1));
        // The code of a participant sits in the column of its type; the other two are null.
        Storage::Query own(db, QStringLiteral("SELECT IDTIPO, COALESCE(CDFORNECED, CDCLIENTE, CDFILIAL), CDIMPOSTO, CDRECEITA "
                                              "FROM RELACCODRECPART"));
        own.exec();
        while (own.next())
            snapshot.participants.insert(participantKey(own.text(0), own.text(1), own.text(2)), own.text(3));
    });
    return snapshot;
}

} // namespace StoredState
