#pragma once
// A PostgreSQL array literal ("{"a","b\"c",NULL}") of texts, so that a whole column of values
// reaches a statement as one bound parameter (CAST(? AS text[])), whatever the values hold;
// and the JSON array that SQLite's json_each reads the same way.

#include <QString>
#include <QVariantList>

namespace Storage {

// A null value becomes NULL; every other value is quoted, its quotes and backslashes escaped.
QString textArrayLiteral(const QVariantList &values);

// ["a","b\"c"]: quotes, backslashes and control characters escaped. Written directly, a long
// list costing a fraction of a QJsonDocument's.
QString jsonTextArray(const QStringList &values);

} // namespace Storage
