#pragma once
// The auditors' copy of the history of changes, as a subcommand that opens the command line:
//   rcd-appserver history export --since DATE [--db URL ...]
// writes every history row from DATE (YYYY-MM-DD, or a date and time in ISO 8601; UTC) on, oldest
// first, to standard output as a spreadsheet file (csv.h). The database options are the
// server's own; the server does not serve after a subcommand.

#include "storage/database.h"

#include <QStringList>
#include <optional>

class HistoryCommand {
public:
    // Takes the subcommand and its own arguments out of arguments (which then ask for no
    // serving) when "history" opens them; none otherwise. Throws std::invalid_argument for a
    // malformed one.
    static std::optional<HistoryCommand> take(QStringList &arguments);

    // Writes the rows and says on standard error how many; 0 when done.
    int run(Storage::Database &db) const;

private:
    QString m_since; // as the history spells its times
};
