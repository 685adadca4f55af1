#include "accounts/loginthrottle.h"

#include <QDateTime>
#include <algorithm>
#include <tuple>
#include <vector>

namespace Accounts {

namespace {

constexpr qint64 longestWaitMs = 5 * 60 * 1000;
constexpr qint64 forgetAfterMs = 60 * 60 * 1000;

QString loginKey(const QString &login)
{
    return QStringLiteral("login:") + login;
}

QString addressKey(const QString &address)
{
    return QStringLiteral("address:") + address;
}

} // namespace

LoginThrottle::LoginThrottle(int capacity, Clock now)
    : m_capacity(std::max(capacity, 4)), m_now(now ? std::move(now) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); }))
{
}

int LoginThrottle::waitSeconds(const QString &login, const QString &address)
{
    const std::lock_guard lock(m_mutex);
    const qint64 nowMs = m_now();
    qint64 until = 0;
    for (const QString &key : {loginKey(login), addressKey(address)})
        until = std::max(until, m_records.value(key).blockedUntilMs);
    return until > nowMs ? int((until - nowMs + 999) / 1000) : 0;
}

LoginThrottle::Record &LoginThrottle::count(const QString &key, qint64 nowMs)
{
    Record &record = m_records[key];
    if (record.blockedUntilMs <= nowMs && nowMs - record.lastFailureMs >= forgetAfterMs)
        record = Record{};
    ++record.failures;
    record.lastFailureMs = nowMs;
    if (record.failures >= freeFailures) {
        const int doublings = std::min(record.failures - freeFailures, 20);
        record.blockedUntilMs = nowMs + std::min(longestWaitMs, qint64(1000) << doublings);
    }
    return record;
}

void LoginThrottle::makeRoom(qint64 nowMs)
{
    // Each failure adds at most two records; a sweep frees a quarter, so sweeps stay rare.
    if (m_records.size() + 2 <= m_capacity)
        return;
    const qsizetype keep = m_capacity * 3 / 4;
    m_records.removeIf([nowMs](const auto &entry) {
        return entry.value().blockedUntilMs <= nowMs && nowMs - entry.value().lastFailureMs >= forgetAfterMs;
    });
    if (m_records.size() <= keep)
        return;
    struct Candidate {
        bool waiting;
        qint64 lastFailureMs;
        QString key;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(size_t(m_records.size()));
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it)
        candidates.push_back({it->blockedUntilMs > nowMs, it->lastFailureMs, it.key()});
    const auto excess = candidates.begin() + (qsizetype(candidates.size()) - keep);
    std::nth_element(candidates.begin(), excess, candidates.end(), [](const Candidate &a, const Candidate &b) {
        return std::tie(a.waiting, a.lastFailureMs) < std::tie(b.waiting, b.lastFailureMs);
    });
    for (auto it = candidates.begin(); it != excess; ++it)
        m_records.remove(it->key);
}

int LoginThrottle::failed(const QString &login, const QString &address)
{
    const std::lock_guard lock(m_mutex);
    const qint64 nowMs = m_now();
    makeRoom(nowMs);
    count(addressKey(address), nowMs);
    return count(loginKey(login), nowMs).failures;
}

void LoginThrottle::succeeded(const QString &login, const QString &address)
{
    const std::lock_guard lock(m_mutex);
    m_records.remove(loginKey(login));
    m_records.remove(addressKey(address));
}

int LoginThrottle::remembered()
{
    const std::lock_guard lock(m_mutex);
    return int(m_records.size());
}

} // namespace Accounts
