#include "arrayliteral.h"

#include <QStringList>

namespace Storage {

QString textArrayLiteral(const QVariantList &values)
{
    QStringList elements;
    elements.reserve(values.size());
    for (const QVariant &value : values) {
        if (value.isNull()) {
            elements << QStringLiteral("NULL");
            continue;
        }
        QString text = value.toString();
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        elements << QLatin1Char('"') + text + QLatin1Char('"');
    }
    return QLatin1Char('{') + elements.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace Storage
