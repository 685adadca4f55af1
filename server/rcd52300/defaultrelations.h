#pragma once
// The default revenue code of each tax: GetRelacPorImp and SetRelacPorImp.

#include "rpc/moduletable.h"

namespace Rcd52300 {

void addDefaultRelationMethods(Rpc::ModuleTable &module);

} // namespace Rcd52300
