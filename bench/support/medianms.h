#pragma once
// The median, in milliseconds, of runs timings of measured, each after prepare (not timed).

#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <vector>

inline double medianMs(int runs, const std::function<void()> &prepare, const std::function<void()> &measured)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        measured();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}
