#pragma once
// GetHistorico(tax, participant type, participant code, page): the history of the changes of
// relationships (historytables.h), newest first, Methods::HistoryPageRows rows a page from
// page "1" (or ""). Each of tax, type and code may be empty, and then does not narrow the list.

#include "rpc/moduletable.h"

namespace Rcd52300 {

void addHistoryMethods(Rpc::ModuleTable &module);

} // namespace Rcd52300
