#pragma once

#include "rpc/answer.h"
#include "storage/query.h"

namespace Rcd52300 {

// Runs query and writes its rows straight into the answer; column i holds field i.
Rpc::Answer resultPacket(Storage::Query &query, const QVector<PacketField> &fields);

// The answer of a Set method: one row with NRREGISTROS, how many rows it changed.
DataPacket changeCountPacket(qint64 count);

} // namespace Rcd52300
