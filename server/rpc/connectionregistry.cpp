#include "rpc/connectionregistry.h"

#include "rpc/httpconnection.h"

#include <vector>

namespace Rpc {

void ConnectionRegistry::add(Connection *connection)
{
    m_all.emplace(connection, std::nullopt);
}

void ConnectionRegistry::remove(Connection *connection)
{
    setIdle(connection, false);
    m_all.erase(connection);
}

void ConnectionRegistry::setIdle(Connection *connection, bool idle)
{
    const auto it = m_all.find(connection);
    if (it == m_all.end() || it->second.has_value() == idle)
        return;
    if (idle) {
        it->second = m_idle.insert(m_idle.end(), connection);
    } else {
        m_idle.erase(*it->second);
        it->second.reset();
    }
}

bool ConnectionRegistry::shedOldestIdle()
{
    if (m_idle.empty())
        return false;
    Connection *oldest = m_idle.front();
    remove(oldest);
    oldest->close();
    return true;
}

void ConnectionRegistry::forEach(const std::function<void(Connection &)> &visit)
{
    std::vector<Connection *> all;
    all.reserve(m_all.size());
    for (const auto &entry : m_all)
        all.push_back(entry.first);
    for (Connection *connection : all)
        visit(*connection);
}

} // namespace Rpc
