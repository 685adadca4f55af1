#pragma once
// Timings of repeated runs: the median is the figure a benchmark judges by, the fastest run
// is printed beside it to show the spread on a shared machine.

#include <QElapsedTimer>
#include <algorithm>
#include <vector>

class Runs {
public:
    void add(double ms) { m_ms.push_back(ms); }
    // Times one call of f.
    template <typename F>
    void time(F &&f)
    {
        QElapsedTimer clock;
        clock.start();
        f();
        add(double(clock.nsecsElapsed()) / 1e6);
    }
    double median() const
    {
        std::vector<double> sorted = m_ms;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n == 0 ? 0 : n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double min() const { return m_ms.empty() ? 0 : *std::min_element(m_ms.begin(), m_ms.end()); }

private:
    std::vector<double> m_ms;
};
