#pragma once
// Slows down guessing: from the 5th failed login of one login, or from one address, each
// failure makes that login or address wait before the next try, twice as long each time
// (1 s, 2 s, 4 s ... at most 5 minutes). A success clears the count of its login and its
// address; so does an hour without failures. Kept in memory: shared by every worker of the
// process, forgotten at restart.
//
// It remembers at most `capacity` logins and addresses, so that failures under ever new
// names or from ever new addresses cannot fill the server's memory. When full it forgets
// first what is quiet for an hour, then what no longer waits, oldest failure first, and only
// then what still waits.

#include <QHash>
#include <QString>
#include <functional>
#include <mutex>

namespace Accounts {

class LoginThrottle {
public:
    static constexpr int freeFailures = 5;
    static constexpr int defaultCapacity = 20000;
    // Milliseconds since the epoch; the wall clock unless a test sets its own.
    using Clock = std::function<qint64()>;

    explicit LoginThrottle(int capacity = defaultCapacity, Clock now = {});

    // Seconds to wait before login may try again from address; 0 when it may now.
    int waitSeconds(const QString &login, const QString &address);
    // Counts a failure; returns the failures of the login so far.
    int failed(const QString &login, const QString &address);
    void succeeded(const QString &login, const QString &address);

    // How many logins and addresses it remembers now; never more than its capacity.
    int remembered();

private:
    struct Record {
        int failures = 0;
        qint64 blockedUntilMs = 0;
        qint64 lastFailureMs = 0;
    };
    Record &count(const QString &key, qint64 nowMs);
    void makeRoom(qint64 nowMs);

    const int m_capacity;
    const Clock m_now;
    std::mutex m_mutex;
    QHash<QString, Record> m_records;
};

} // namespace Accounts
