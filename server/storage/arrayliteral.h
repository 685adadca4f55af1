#pragma once
// A PostgreSQL array literal ("{"a","b\"c",NULL}") of texts, so that a whole column of values
// reaches a statement as one bound parameter (CAST(? AS text[])), whatever the values hold.

#include <QString>
#include <QVariantList>

namespace Storage {

// A null value becomes NULL; every other value is quoted, its quotes and backslashes escaped.
QString textArrayLiteral(const QVariantList &values);

} // namespace Storage
