/*
 * Builds the method table of RCD52300.rdmRelacCodRece: one table passes through five registration
 * functions, each given the same module to add to, and is returned by value.
 */
#include "rdmrelaccodrece.h"

#include "batchregistration.h"
#include "defaultrelations.h"
#include "history.h"
#include "lookups.h"
#include "participantrelations.h"

namespace Rcd52300 {

Rpc::ModuleTable remoteModule()
{
    Rpc::ModuleTable module(QStringLiteral("RCD52300.rdmRelacCodRece"));
    addDefaultRelationMethods(module);
    addParticipantRelationMethods(module);
    addLookupMethods(module);
    addBatchRegistrationMethods(module);
    addHistoryMethods(module);
    return module;
}

} // namespace Rcd52300
