/*
 * Brings a loose value into the one in-memory type its field uses, or refuses it with a
 * DataSetError. convert() lets nulls through first and then hands the value to the conversion for
 * the field's type. Those conversions share a pattern: accept the types they know, leave a failure
 * mark for the others, and test that mark once at the end.
 */
#include "dataset/fieldvalue.h"

#include "dataset/field.h"

#include <QLocale>

namespace FieldValue {
namespace {

[[noreturn]] void refuse(const PacketField &def, const QString &why)
{
    // The two-argument arg() fills both places at once, so a "%2" inside a field name is not taken
    // for a place to fill. The conversions rely on this function not returning.
    throw DataSetError(QStringLiteral("Campo %1: %2").arg(def.name, why));
}

QString quoted(const QVariant &value) { return QLatin1Char('"') + value.toString() + QLatin1Char('"'); }

// Other types are turned into text where QVariant can do so, 12 becoming "12". The limit is tested
// on the resulting text, and an empty text stays a text instead of becoming null.
QVariant toText(const PacketField &def, const QVariant &value)
{
    if (value.typeId() != QMetaType::QString && !value.canConvert<QString>())
        refuse(def, QStringLiteral("espera texto"));
    QString text = value.toString();
    if (text.size() > def.size)
        refuse(def, QStringLiteral("no máximo %1 caracteres").arg(def.size));
    return text;
}

QVariant toFloat(const PacketField &def, const QVariant &value)
{
    bool ok = false;
    double number = 0;
    if (value.typeId() == QMetaType::QString) {
        QString text = value.toString().trimmed();
        if (text.isEmpty())
            return {};
        number = QLocale::c().toDouble(text, &ok);
        // Users here type a decimal comma; accept it when the text has no point to confuse it with.
        if (!ok && !text.contains(QLatin1Char('.')))
            number = QLocale::c().toDouble(text.replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    } else if (value.canConvert<double>()) {
        number = value.toDouble(&ok);
    }
    // ok is still false when no branch took the value. Infinity and NaN are refused even if
    // parsed, since JSON has no number for them.
    if (!ok || !std::isfinite(number))
        refuse(def, QStringLiteral("%1 não é um número").arg(quoted(value)));
    return number;
}

QVariant toInteger(const PacketField &def, const QVariant &value)
{
    bool ok = false;
    double exact = 0;
    qint64 number = 0;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return {};
        number = text.toLongLong(&ok);
        exact = double(number);
    } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        exact = value.toDouble();
        // The range has to be tested before the cast, as casting a double outside qint64 is
        // undefined. 7.0 becomes 7, while 7.5 and 1e300 are refused.
        ok = std::isfinite(exact) && exact == std::floor(exact) && std::fabs(exact) <= maxExactInteger;
        number = ok ? qint64(exact) : 0;
    } else if (value.canConvert<qlonglong>()) {
        number = value.toLongLong(&ok);
        exact = double(number);
    }
    if (!ok)
        refuse(def, QStringLiteral("%1 não é um número inteiro").arg(quoted(value)));
    // Beyond this a packet could not carry the number without changing it.
    if (std::fabs(exact) > maxExactInteger)
        refuse(def, QStringLiteral("número inteiro fora do intervalo aceito"));
    return number;
}

QVariant toDateTime(const PacketField &def, const QVariant &value)
{
    QDateTime moment;
    if (value.typeId() == QMetaType::QDateTime) {
        moment = value.toDateTime();
    } else if (value.typeId() == QMetaType::QDate) {
        // A bare date stands for the first moment of that day in local time.
        moment = value.toDate().startOfDay();
    } else if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return {};
        moment = QDateTime::fromString(text, Qt::ISODateWithMs);
        // ISO is tried first, then day-first forms from longest to shortest until one is valid.
        // "31/12/2024 08:30" fails as ISO and with seconds, and is taken by the second format.
        for (const char *format : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm", "dd/MM/yyyy"}) {
            if (moment.isValid())
                break;
            moment = QDateTime::fromString(text, QLatin1String(format));
        }
    }
    // The moment is also still invalid when the value was of a type no branch handles.
    if (!moment.isValid())
        refuse(def, QStringLiteral("%1 não é uma data e hora válida").arg(quoted(value)));
    return moment;
}

} // namespace

QVariant convert(const PacketField &def, const QVariant &value)
{
    if (isNull(value))
        return {};
    switch (def.type) {
    case FieldType::String: return toText(def, value);
    case FieldType::Float: return toFloat(def, value);
    case FieldType::Integer: return toInteger(def, value);
    case FieldType::DateTime: return toDateTime(def, value);
    }
    return {};
}

bool isNull(const QVariant &value) { return !value.isValid() || value.isNull(); }

// Null equals null and nothing else, so null differs from both 0 and "".
bool same(const QVariant &a, const QVariant &b)
{
    const bool aNull = isNull(a);
    const bool bNull = isNull(b);
    if (aNull || bNull)
        return aNull == bNull;
    return a == b;
}

} // namespace FieldValue
