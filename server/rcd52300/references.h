#pragma once
// The checks that a tax, a revenue code or a participant named by a call exists, each
// refusing with the message the user reads.

#include "contract/participantkind.h"
#include "storage/database.h"

namespace Rcd52300::References {

void requireTax(Storage::Database &db, const QString &tax);
void requireRevenueCode(Storage::Database &db, const QString &tax, const QString &revenueCode);
void requireParticipant(Storage::Database &db, const ParticipantKind &kind, const QString &code);

} // namespace Rcd52300::References
