#pragma once
// The writers of one SQLite file in this process, one at a time, in turn. SQLite lets one
// connection write at a time and makes the others poll for the lock with growing sleeps, so
// under many writers a call could wait far longer than the writes ahead of it took; here the
// next writer goes on the moment the last one is done. Writers of other processes still meet
// SQLite's own lock, and its busy handler.

#include <QString>
#include <chrono>
#include <memory>
#include <mutex>

namespace Storage {

class WriterQueue {
public:
    // The queue of the file at path, shared by every connection of this process to it.
    static std::shared_ptr<WriterQueue> of(const QString &path);

    // Waits for the turn at most timeout; false when it did not come.
    bool waitTurn(std::unique_lock<std::timed_mutex> &turn, std::chrono::milliseconds timeout);

private:
    std::timed_mutex m_turn;
};

} // namespace Storage
