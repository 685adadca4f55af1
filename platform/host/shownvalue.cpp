/*
 * Turns a value into display text: QDateTime by a fixed pattern, others by QVariant's own
 * conversion.
 */
#include "host/shownvalue.h"

#include <QDateTime>

QString shownValue(const QVariant &value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    return value.toString();
}
