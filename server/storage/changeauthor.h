#pragma once
// Who makes the changes of a call, and from where, for the history its triggers write
// (historytables.h). enter() at the start of the call's transaction writes the call's row and
// hands its number to the triggers; leave() at its end, inside it too: a call that fails
// takes its row back with its changes.

#include "storage/database.h"

#include <QString>

namespace Storage {

struct ChangeAuthor {
    QString who;     // a login, "serviço", or the client's own user
    bool local = false;
    QString address; // the client's
    QString method;

    void enter(Database &db) const;
    static void leave(Database &db);
};

} // namespace Storage
