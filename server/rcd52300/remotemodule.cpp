#include "remotemodule.h"

#include "batchregistration.h"
#include "defaultrelations.h"
#include "history.h"
#include "lookups.h"
#include "methods.h"
#include "participantrelations.h"

#include <stdexcept>

namespace Rcd52300 {

Rpc::ModuleTable remoteModule()
{
    Rpc::ModuleTable module(Methods::moduleName());
    addDefaultRelationMethods(module);
    addParticipantRelationMethods(module);
    addLookupMethods(module);
    addBatchRegistrationMethods(module);
    addHistoryMethods(module);
    for (const Contract::Method *declared : Methods::all()) {
        if (!module.find(declared->name))
            throw std::logic_error("a declared method has no handler: " + declared->name.toStdString());
    }
    return module;
}

} // namespace Rcd52300
