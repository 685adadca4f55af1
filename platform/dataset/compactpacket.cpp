#include "dataset/compactpacket.h"

CompactPacket::CompactPacket(const DataPacket &packet) : fields(packet.fields)
{
    rows.reserve(packet.rows.size());
    for (const PacketRow &row : packet.rows)
        rows.emplace_back(row);
}

DataPacket CompactPacket::toDataPacket() const
{
    DataPacket packet;
    packet.fields = fields;
    packet.rows.reserve(rows.size());
    for (const CompactRow &row : rows)
        packet.rows.push_back(row.values());
    return packet;
}
