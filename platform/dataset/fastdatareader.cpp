#include "fastdatareader.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

std::optional<DataPacket> FastDataReader::read()
{
    DataPacket packet;
    if (!(m_in.skip('{') && m_in.key("fields") && readFields(packet.fields) && m_in.skip(',') && m_in.key("rows")
          && readRows(packet) && m_in.skip('}')))
        return std::nullopt;
    return packet;
}

// The field list is short: find where it ends and let the general code read it.
bool FastDataReader::readFields(QVector<PacketField> &fields)
{
    const char *begin = nullptr;
    const char *end = nullptr;
    if (!m_in.skipValue(begin, end))
        return false;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(begin, end - begin), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return false;
    try {
        fields = Packet::dataFromJson(QJsonObject{{QStringLiteral("fields"), document.array()},
                                                  {QStringLiteral("rows"), QJsonArray()}})
                     .fields;
    } catch (const PacketError &) {
        return false;
    }
    return true;
}

bool FastDataReader::readRows(DataPacket &packet)
{
    const QVector<PacketField> &fields = packet.fields;
    if (!m_in.skip('['))
        return false;
    if (m_in.skip(']'))
        return true;
    do {
        if (!m_in.skip('['))
            return false;
        PacketRow row;
        row.reserve(fields.size());
        if (!m_in.skip(']')) {
            do {
                if (row.size() == fields.size() || !readValue(fields[row.size()], row))
                    return false;
            } while (m_in.skip(','));
            if (!m_in.skip(']'))
                return false;
        }
        if (row.size() != fields.size())
            return false;
        packet.rows.push_back(std::move(row));
    } while (m_in.skip(','));
    return m_in.skip(']');
}

bool FastDataReader::readValue(const PacketField &field, PacketRow &row)
{
    const char next = m_in.peek();
    if (next == '"') {
        QString text;
        if (!m_in.readString(text))
            return false;
        if (field.type == FieldType::String) {
            if (text.size() > field.size)
                return false;
            row.emplaceBack(std::move(text));
            return true;
        }
        if (field.type != FieldType::DateTime)
            return false;
        const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
        row.emplaceBack(moment);
        return moment.isValid();
    }
    if (next == 'n') {
        if (!m_in.literal("null"))
            return false;
        row.emplaceBack();
        return true;
    }
    double number = 0;
    if (!m_in.readNumber(number))
        return false;
    if (field.type == FieldType::Float) {
        row.emplaceBack(number);
        return true;
    }
    if (field.type != FieldType::Integer || number != std::floor(number) || std::fabs(number) > 9007199254740992.0)
        return false;
    row.emplaceBack(qint64(number));
    return true;
}
