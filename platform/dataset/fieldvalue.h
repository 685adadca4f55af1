#pragma once
// How a value becomes the in-memory form of its field (QString, double, qint64, QDateTime or
// null). Shared by field writes and packet loads, so a value a user may type and a value a
// packet may carry obey the same limits.

#include "dataset/packet.h"

#include <QDateTime>
#include <QVariant>
#include <cmath>

namespace FieldValue {

// The largest integer a packet can carry exactly (JSON numbers are doubles).
inline constexpr double maxExactInteger = 9007199254740992.0;

// True when the value already is in the field's in-memory form and fits it; the cheap test
// a load runs on every value before falling back to convert().
inline bool isStoredForm(const PacketField &def, const QVariant &value)
{
    const int type = value.typeId();
    if (type == QMetaType::UnknownType)
        return true;
    switch (def.type) {
    case FieldType::String:
        return type == QMetaType::QString && static_cast<const QString *>(value.constData())->size() <= def.size;
    case FieldType::Float:
        return type == QMetaType::Double && std::isfinite(*static_cast<const double *>(value.constData()));
    case FieldType::Integer:
        return type == QMetaType::LongLong
            && std::fabs(double(*static_cast<const qint64 *>(value.constData()))) <= maxExactInteger;
    case FieldType::DateTime:
        return type == QMetaType::QDateTime && static_cast<const QDateTime *>(value.constData())->isValid();
    }
    return false;
}

// Converts to the field's form; text is parsed for numbers and dates ("" gives null there).
// Throws DataSetError naming the field when the value does not fit.
QVariant convert(const PacketField &def, const QVariant &value);

bool isNull(const QVariant &value);
bool same(const QVariant &a, const QVariant &b);

} // namespace FieldValue
