#pragma once
// The administrator's management of accounts, as subcommands that open the command line:
//   rcd-appserver user add LOGIN --role ROLE --name "FULL NAME" [--db URL ...]
//   rcd-appserver user passwd LOGIN [--db URL ...]
//   rcd-appserver user disable LOGIN [--db URL ...]
//   rcd-appserver user list [--db URL ...]
// add and passwd read the password as passwordprompt.h says. The database options are the
// server's own; the server does not serve after a subcommand.

#include "accounts/role.h"
#include "storage/database.h"

#include <QStringList>
#include <optional>

class UserCommand {
public:
    enum class Verb { Add, Passwd, Disable, List };

    // Takes the subcommand and its own arguments out of arguments (which then ask for no
    // serving) when "user" opens them; none otherwise. Throws std::invalid_argument for a
    // malformed one.
    static std::optional<UserCommand> take(QStringList &arguments);

    // Runs it and prints what it did; 0 when done. Throws std::invalid_argument for a change
    // it refuses (nothing written), DatabaseError for a database failure.
    int run(Storage::Database &db) const;

private:
    void list(Storage::Database &db) const;

    Verb m_verb = Verb::List;
    QString m_login;
    QString m_name;
    Accounts::Role m_role = Accounts::Role::Consulta;
};
