#pragma once
// Relationships read from a spreadsheet file (RelationshipFile) and stored as the methods
// would store them, every row checked first as they check a call: the participant exists,
// the tax exists, the revenue code is one of the tax's. A row whose participant (or default)
// already has the tax changes its revenue code; any other row is inserted; relationships the
// file does not name are left alone.
//
// Everything is one transaction: a file with any faulty row stores nothing, and a dry run
// checks and counts everything and stores nothing either. The checks and the writes are a
// fixed number of set-based statements for each type of row, each given the file's rows of
// that type as one bound relation, whatever the file's length (bench-exchange measures
// 100,000 rows). A file without faults is checked once and written once: the writes' own
// counts are the report's.

#include "database.h"
#include "relationshipfile.h"

namespace Rcd52300 {

struct ImportReport {
    qint64 inserts = 0;
    qint64 changes = 0;
    qint64 unchanged = 0;
    std::vector<RowError> errors; // by line
    bool stored = false;
};

enum class ImportMode { Store, DryRun };

// Throws Csv::Error for a file that cannot be read at all (nothing is stored then either).
ImportReport importRelationships(Storage::Database &db, const QString &path, ImportMode mode);

} // namespace Rcd52300
