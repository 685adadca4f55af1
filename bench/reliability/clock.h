#pragma once
// One monotonic clock for every client thread, so the send and answer times of calls made by
// different clients can be compared.

#include <QtGlobal>
#include <chrono>

inline qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
