#pragma once
// The commands an operator runs beside the serving server:
//
//   rcd-appserver backup FILE [--db URL ...]
//   rcd-appserver restore FILE [--force] [--db URL ...]
//
// The command word comes first. The database options and variables are the server's own, so
// a command reaches the same database as the server with the same configuration.

#include "serveroptions.h"

#include <QStringList>

class MaintenanceCommand {
public:
    enum class Verb { None, Backup, Restore };

    // Takes the command, its FILE and --force off arguments, leaving the server's options
    // (and --no-serve, so that no listening address is checked). Verb::None when arguments
    // hold no command. Throws std::invalid_argument with a message for the operator.
    static MaintenanceCommand take(QStringList &arguments);

    bool isSet() const { return m_verb != Verb::None; }

    // Runs the command; the exit status. Throws DatabaseError or std::runtime_error on failure.
    int run(const ServerOptions &options) const;

private:
    Verb m_verb = Verb::None;
    QString m_file;
    bool m_force = false;
};
