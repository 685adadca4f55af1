#include "rpc/workerpool.h"

#include <QString>
#include <algorithm>
#include <exception>
#include <future>
#include <optional>

namespace Rpc {

WorkerPool::WorkerPool(const DatabaseUrl &url, std::chrono::milliseconds busyTimeout, int threads)
{
    std::vector<std::future<void>> opened;
    for (int i = 0; i < threads; ++i) {
        std::promise<void> ready;
        opened.push_back(ready.get_future());
        // A connection belongs to the thread that made it.
        m_threads.emplace_back([this, url, busyTimeout, ready = std::move(ready)]() mutable {
            std::optional<Storage::Database> db;
            try {
                db.emplace(url);
                db->setBusyTimeout(busyTimeout);
                db->open();
            } catch (...) {
                ready.set_exception(std::current_exception());
                return;
            }
            ready.set_value();
            work(*db);
        });
    }
    std::exception_ptr failure;
    for (std::future<void> &one : opened) {
        try {
            one.get();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure) {
        finish();
        std::rethrow_exception(failure);
    }
}

WorkerPool::~WorkerPool()
{
    finish();
}

void WorkerPool::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads)
        if (thread.joinable())
            thread.join();
}

int WorkerPool::defaultThreads()
{
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

void WorkerPool::submit(Job job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void WorkerPool::work(Storage::Database &db)
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closing || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job(db);
    }
}

} // namespace Rpc
