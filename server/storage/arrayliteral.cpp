/*
 * Writes a list of values as one text, either a PostgreSQL array literal or a JSON array, so that
 * a statement can bind the whole list as a single parameter.
 */
#include "storage/arrayliteral.h"

#include <QStringList>

namespace Storage {

QString textArrayLiteral(const QVariantList &values)
{
    QStringList elements;
    elements.reserve(values.size());
    for (const QVariant &value : values) {
        if (value.isNull()) {
            // Without quotes, since "NULL" in quotes would be the four-letter text.
            elements << QStringLiteral("NULL");
            continue;
        }
        QString text = value.toString();
        // Backslashes go first; the other way round, the backslash just put before a quote would
        // be doubled and the quote left bare.
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        elements << QLatin1Char('"') + text + QLatin1Char('"');
    }
    return QLatin1Char('{') + elements.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString jsonTextArray(const QStringList &values)
{
    // Two brackets, then two quotes and a comma for each value. Escapes can exceed this, and the
    // string then simply grows.
    qsizetype length = 2;
    for (const QString &value : values)
        length += value.size() + 3;
    QString out;
    out.reserve(length);
    out += QLatin1Char('[');
    for (const QString &value : values) {
        if (out.size() > 1)
            out += QLatin1Char(',');
        out += QLatin1Char('"');
        for (const QChar c : value) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
                out += QLatin1Char('\\');
                out += c;
            } else if (c.unicode() < 0x20) {
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                out += c;
            }
        }
        out += QLatin1Char('"');
    }
    out += QLatin1Char(']');
    return out;
}

} // namespace Storage
