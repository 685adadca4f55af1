#pragma once
// The one seam through which a control calls screen code (grid events, user changes of a
// page control or a combo, and the data-set operations a grid starts for the user), so that
// no exception ever crosses into Qt's event loop.
//
// The default runner catches everything and logs it with qWarning. The host installs its own
// runner, which shows the failure in its error box and stays silent for its abort exception.

#include <functional>

namespace EventGuard {

using Runner = std::function<bool(const std::function<void()> &)>;

// Replaces the runner; an empty runner brings the default back.
void install(Runner runner);

// Runs handler through the installed runner; false when the handler threw.
bool run(const std::function<void()> &handler);

} // namespace EventGuard
