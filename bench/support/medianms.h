#pragma once
// The median, in milliseconds, of runs timings of measured, each after prepare (not timed).

#include "runs.h"

#include <functional>

inline double medianMs(int runs, const std::function<void()> &prepare, const std::function<void()> &measured)
{
    Runs timings;
    for (int i = 0; i < runs; ++i) {
        prepare();
        timings.time(measured);
    }
    return timings.median();
}
