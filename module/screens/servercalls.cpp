#include "screens/servercalls.h"

#include "contracts/hostframework.h"

namespace Rcd52300::Internal {

void loadLookup(ClientDataSet &target, const std::function<ServerReply()> &call)
{
    const BusyScope busy(hostMainWindow(), 0);
    target.loadPacket(CheckResultServ(call(), true, 0));
}

QString failureText(const std::exception &failure)
{
    if (const auto *stop = dynamic_cast<const StopError *>(&failure))
        return stop->text();
    return QString::fromUtf8(failure.what());
}

} // namespace Rcd52300::Internal
