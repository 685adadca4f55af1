#pragma once
// A failed database operation, sorted by what the caller can do about it.

#include "databaseurl.h"

#include <QString>
#include <stdexcept>

class QSqlError;

namespace Storage {

class DatabaseError : public std::runtime_error {
public:
    enum class Kind {
        Busy,       // locked by someone else, or a serialization conflict: the whole call may be retried
        Constraint, // a key, check or reference rule of the schema refused the change
        Connection, // the database cannot be reached
        Other,
    };

    DatabaseError(Kind kind, const QString &nativeCode, const QString &detail);

    // Classifies a driver error. The driver's own text can quote values, so it stays in detail()
    // for the operator's eyes only when asked for; what() holds the kind and code.
    static DatabaseError from(const QSqlError &error, Dialect dialect);

    Kind kind() const { return m_kind; }
    QString nativeCode() const { return m_nativeCode; }
    QString detail() const { return m_detail; }

private:
    Kind m_kind;
    QString m_nativeCode;
    QString m_detail;
};

} // namespace Storage
