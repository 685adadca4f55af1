#pragma once
// The relationships as the database holds them, read straight from the tables the server
// writes, under the keys the load driver and the fault tests compare: "tax" for a default,
// "TYPE|CODE|tax" for a participant's own relationship.

#include "ledger.h"
#include "storage/database.h"

#include <QString>

namespace StoredState {

QString defaultKey(const QString &tax);
QString participantKey(const QString &type, const QString &code, const QString &tax);

struct Snapshot {
    StateMap defaults;
    StateMap participants;
};

Snapshot read(Storage::Database &db);

} // namespace StoredState
