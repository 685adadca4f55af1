#pragma once
// Slows down guessing: from the 5th failed login of one login, or from one address, each
// failure makes that login or address wait before the next try, twice as long each time
// (1 s, 2 s, 4 s ... at most 5 minutes). A success clears the count of its login and its
// address. Kept in memory: shared by every worker of the process, forgotten at restart.

#include <QHash>
#include <QString>
#include <mutex>

namespace Accounts {

class LoginThrottle {
public:
    static constexpr int freeFailures = 5;

    // Seconds to wait before login may try again from address; 0 when it may now.
    int waitSeconds(const QString &login, const QString &address);
    // Counts a failure; returns the failures of the login so far.
    int failed(const QString &login, const QString &address);
    void succeeded(const QString &login, const QString &address);

private:
    struct Record {
        int failures = 0;
        qint64 blockedUntilMs = 0;
    };
    Record &count(const QString &key, qint64 nowMs);

    std::mutex m_mutex;
    QHash<QString, Record> m_records;
};

} // namespace Accounts
