#pragma once
// Every default and participant relationship written to a spreadsheet file in the form that
// RelationshipFile reads back: defaults first by tax, then participants by type (F, C, L),
// code and tax. The file is replaced only once it is complete.

#include "storage/database.h"

namespace Rcd52300 {

// Returns the rows written. Throws Csv::Error when the file cannot be written.
qint64 exportRelationships(Storage::Database &db, const QString &path);

} // namespace Rcd52300
