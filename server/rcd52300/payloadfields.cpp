/*
 * Builds the column lists of the packets and the one-row packet that carries a count. A field's
 * position in its list is the position its value must take in each row.
 */
#include "payloadfields.h"

namespace Rcd52300::PayloadFields {

PacketField text(const char *name, int size)
{
    return {QString::fromLatin1(name), FieldType::String, size};
}

QVector<PacketField> taxes()
{
    return {text("CDIMPOSTO", 2), text("NMIMPOSTO", 30), text("CDRECEITA", 4)};
}

QVector<PacketField> participants()
{
    return {text("NMTIPO", 10), text("IDTIPO", 1), text("NMRAZSOC", 100), text("CDFORNECED", 21), text("CDCLIENTE", 21),
            text("CDFILIAL", 4), text("CODPART", 21), text("IDTPINSJUR", 1), text("NRINSJUR", 20)};
}

QVector<PacketField> relations()
{
    // The only field here that is not a string, so it is written out with size 0 instead of going
    // through text().
    return {{QStringLiteral("NRSEQCDRECPART"), FieldType::Float, 0},
            text("CDIMPOSTO", 2), text("NMIMPOSTO", 30), text("CDRECEITA", 4), text("IDTIPO", 1),
            text("CDFORNECED", 21), text("CDCLIENTE", 21), text("CDFILIAL", 4)};
}

QVector<PacketField> revenueCodes()
{
    return {text("CDRECEITACONTR", 20), text("NMRECEITACONTR", 500)};
}

QVector<PacketField> batch()
{
    return {text("CODPART", 21), text("CDRECEITA", 4)};
}

DataPacket changeCountPacket(qint64 count)
{
    // The fields are set and the rows left empty; the one row added next holds one value for the
    // one field, so a count of 3 gives a single row with 3.
    DataPacket packet{{{QStringLiteral("NRREGISTROS"), FieldType::Integer, 0}}, {}};
    packet.rows.push_back({QVariant(count)});
    return packet;
}

} // namespace Rcd52300::PayloadFields
