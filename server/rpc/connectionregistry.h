#pragma once
// The open connections, and which of them wait idle for a request, longest first: at the cap,
// the one idle longest makes room for a newcomer, so a client holding many quiet sockets cannot
// lock the others out. Used by the network thread only.

#include <functional>
#include <list>
#include <optional>
#include <unordered_map>

namespace Rpc {

class HttpConnection;

class ConnectionRegistry {
public:
    explicit ConnectionRegistry(int cap) : m_cap(cap) {}

    void add(HttpConnection *connection);
    void remove(HttpConnection *connection); // harmless for one already removed
    void setIdle(HttpConnection *connection, bool idle);

    bool full() const { return int(m_all.size()) >= m_cap; }
    bool empty() const { return m_all.empty(); }

    // Takes out the connection idle longest and closes it; false when none is idle.
    bool shedOldestIdle();
    // Calls visit on every connection; visit may remove the one it is given.
    void forEach(const std::function<void(HttpConnection &)> &visit);

private:
    using IdleList = std::list<HttpConnection *>;

    int m_cap;
    std::unordered_map<HttpConnection *, std::optional<IdleList::iterator>> m_all;
    IdleList m_idle;
};

} // namespace Rpc
