/*
 * Gives a column access to its value without holding one: reads ask the owning data set for the
 * active record's value at this index, and writes go back through the data set's writeField. The
 * owner is kept by reference and must outlive the field, while the definition is a copy.
 */
#include "dataset/field.h"

#include "dataset/clientdataset.h"
#include "dataset/fieldvalue.h"

#include <QLocale>

DataSetError::DataSetError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QString DataSetError::message() const { return QString::fromStdString(what()); }

Field::Field(ClientDataSet &owner, int index, const PacketField &definition)
    : m_owner(owner), m_index(index), m_def(definition)
{
}

QVariant Field::value() const { return m_owner.activeValue(m_index); }

bool Field::isNull() const { return FieldValue::isNull(m_owner.activeValue(m_index)); }

QString Field::asString() const
{
    const QVariant v = m_owner.activeValue(m_index);
    if (FieldValue::isNull(v))
        return QString();
    switch (m_def.type) {
    case FieldType::String: return v.toString();
    // The shortest form that reads back as the same double, with a decimal point whatever the
    // user's locale: 0.1 gives "0.1".
    case FieldType::Float: return QLocale::c().toString(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case FieldType::Integer: return QString::number(v.toLongLong());
    case FieldType::DateTime: return v.toDateTime().toString(Qt::ISODate);
    }
    return QString();
}


void Field::setValue(const QVariant &value) { m_owner.writeField(*this, value); }

void Field::setAsString(const QString &text) { m_owner.writeField(*this, text); }

void Field::clear() { m_owner.writeField(*this, QVariant()); }

QVariant Field::converted(const QVariant &value) const { return FieldValue::convert(m_def, value); }
