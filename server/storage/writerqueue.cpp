/*
 * Hands out one lock per database file and remembers it weakly, so a queue lives as long as some
 * caller holds it, and a later call for the same path builds a new one.
 */
#include "storage/writerqueue.h"

#include <QFileInfo>
#include <QHash>

namespace Storage {

std::shared_ptr<WriterQueue> WriterQueue::of(const QString &path)
{
    static std::mutex guard;
    static QHash<QString, std::weak_ptr<WriterQueue>> queues;
    const QString key = QFileInfo(path).absoluteFilePath();
    const std::lock_guard lock(guard);
    std::shared_ptr<WriterQueue> queue = queues.value(key).lock();
    if (!queue) {
        queue = std::make_shared<WriterQueue>();
        queues.insert(key, queue);
    }
    return queue;
}

bool WriterQueue::waitTurn(std::unique_lock<std::timed_mutex> &turn, std::chrono::milliseconds timeout)
{
    // Deferred, so that the bounded wait below does the locking and not this constructor.
    turn = std::unique_lock(m_turn, std::defer_lock);
    return turn.try_lock_for(timeout);
}

} // namespace Storage
