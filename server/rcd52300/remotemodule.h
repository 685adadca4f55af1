#pragma once
// The remote module "RCD52300.rdmRelacCodRece" with its twelve methods.

#include "rpc/moduletable.h"

namespace Rcd52300 {

Rpc::ModuleTable remoteModule();

} // namespace Rcd52300
