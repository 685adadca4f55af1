#pragma once
// Small pieces every screen of the module repeats around its server calls.

#include "host/netconnection.h"

#include <QString>
#include <exception>
#include <functional>

class ClientDataSet;

namespace Rcd52300::Internal {

// A call the user waits for, a lookup or one of the batch's requests: the busy indicator
// over the host's main window (kind 0, no caption) while call runs, the reply checked with
// CheckResultServ(reply, true, 0) and its packet loaded whole into target. The indicator is
// hidden on every path; a failure goes on to the caller.
void loadLookup(ClientDataSet &target, const std::function<ServerReply()> &call);

// The text a user should read for a failure: a stop error's own text, otherwise what().
QString failureText(const std::exception &failure);

} // namespace Rcd52300::Internal
