#pragma once

#include "packet.h"
#include "query.h"

namespace Rcd52300 {

// Runs query and returns its rows as a packet of fields; column i holds field i.
DataPacket resultPacket(Storage::Query &query, const QVector<PacketField> &fields);

// The answer of a Set method: one row with NRREGISTROS, how many rows it changed.
DataPacket changeCountPacket(qint64 count);

} // namespace Rcd52300
