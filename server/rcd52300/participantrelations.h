#pragma once
// Participants' own revenue codes: GetRelacPorPart, GetRelacPartImp and SetRelacPartImp.

#include "rpc/moduletable.h"

namespace Rcd52300 {

void addParticipantRelationMethods(Rpc::ModuleTable &module);

} // namespace Rcd52300
