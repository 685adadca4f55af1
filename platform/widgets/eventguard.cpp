/*
 * Keeps one process-wide runner and sends each handler through it; whatever the runner lets escape
 * is caught here and becomes a warning and a false result.
 */
#include "widgets/eventguard.h"

#include <QtGlobal>
#include <exception>

namespace {

bool logFailures(const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception &failure) {
        qWarning("Event handler failed: %s", failure.what());
    } catch (...) {
        qWarning("Event handler failed with an unknown exception");
    }
    return false;
}

EventGuard::Runner &installed()
{
    static EventGuard::Runner runner = logFailures;
    return runner;
}

} // namespace

void EventGuard::install(Runner runner)
{
    // An empty runner is swapped for logFailures, so run() does not call an empty std::function.
    installed() = runner ? std::move(runner) : Runner(logFailures);
}

bool EventGuard::run(const std::function<void()> &handler)
{
    // A runner that lets something escape must still not take the event loop down.
    try {
        return installed()(handler);
    } catch (...) {
        qWarning("Event guard runner let a failure through");
        return false;
    }
}
