#pragma once
// The fields of each payload, exactly as the client data sets declare them, so a packet loads
// into its data set as it stands.

#include "packet.h"

namespace Rcd52300::PayloadFields {

// A string field of size characters.
PacketField text(const char *name, int size);

// cdsRelacPorImp, and cdsCodImposto, which has the same three fields.
QVector<PacketField> taxes();
// cdsRelacPorPartic
QVector<PacketField> participants();
// cdsRelacPartImp
QVector<PacketField> relations();
// cdsCodReceita
QVector<PacketField> revenueCodes();
// the working data set of a batch registration
QVector<PacketField> batch();
// The answer of a Set method: one row with NRREGISTROS, how many rows it changed.
DataPacket changeCountPacket(qint64 count);

} // namespace Rcd52300::PayloadFields
