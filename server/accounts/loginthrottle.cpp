#include "accounts/loginthrottle.h"

#include <QDateTime>
#include <algorithm>

namespace Accounts {

namespace {

constexpr qint64 longestWaitMs = 5 * 60 * 1000;

QString loginKey(const QString &login)
{
    return QStringLiteral("login:") + login;
}

QString addressKey(const QString &address)
{
    return QStringLiteral("address:") + address;
}

} // namespace

int LoginThrottle::waitSeconds(const QString &login, const QString &address)
{
    const std::lock_guard lock(m_mutex);
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    qint64 until = 0;
    for (const QString &key : {loginKey(login), addressKey(address)})
        until = std::max(until, m_records.value(key).blockedUntilMs);
    return until > nowMs ? int((until - nowMs + 999) / 1000) : 0;
}

LoginThrottle::Record &LoginThrottle::count(const QString &key, qint64 nowMs)
{
    Record &record = m_records[key];
    ++record.failures;
    if (record.failures >= freeFailures) {
        const int doublings = std::min(record.failures - freeFailures, 20);
        record.blockedUntilMs = nowMs + std::min(longestWaitMs, qint64(1000) << doublings);
    }
    return record;
}

int LoginThrottle::failed(const QString &login, const QString &address)
{
    const std::lock_guard lock(m_mutex);
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    count(addressKey(address), nowMs);
    return count(loginKey(login), nowMs).failures;
}

void LoginThrottle::succeeded(const QString &login, const QString &address)
{
    const std::lock_guard lock(m_mutex);
    m_records.remove(loginKey(login));
    m_records.remove(addressKey(address));
}

} // namespace Accounts
