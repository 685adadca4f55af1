#pragma once
// One revenue code for one tax on many participants at once: GetRelacPartAuto classifies the
// listed participants, SetRelacPartAuto registers them. Both are set-based: a list of any
// length is a fixed number of statements.

#include "rpc/moduletable.h"

namespace Rcd52300 {

void addBatchRegistrationMethods(Rpc::ModuleTable &module);

} // namespace Rcd52300
