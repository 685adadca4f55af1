#include "resultpacket.h"

#include "payloadfields.h"

namespace Rcd52300 {

DataPacket resultPacket(Storage::Query &query, const QVector<PacketField> &fields)
{
    DataPacket packet{fields, {}};
    query.exec();
    while (query.next()) {
        PacketRow row;
        row.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i) {
            QVariant value = query.value(i);
            row.append(value.isNull() ? QVariant() : std::move(value));
        }
        packet.rows.push_back(std::move(row));
    }
    return packet;
}

DataPacket changeCountPacket(qint64 count)
{
    DataPacket packet{PayloadFields::changeCount(), {}};
    packet.rows.push_back({QVariant(count)});
    return packet;
}

} // namespace Rcd52300
