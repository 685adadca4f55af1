#pragma once
// The figures of a load run: throughput, latency percentiles per method and overall, and the
// count of every outcome kind.

#include "loadclient.h"

#include <QTextStream>
#include <vector>

struct LatencySummary {
    qsizetype calls = 0;
    double p50Ms = 0, p99Ms = 0;
    static LatencySummary of(std::vector<qint64> samplesNs);
};

class LoadReport {
public:
    void add(const ClientStats &stats);
    void print(QTextStream &out, double seconds) const;

    qsizetype calls() const;
    LatencySummary overall() const;
    int failureCount() const { return m_failureCount; }
    QStringList failures() const { return m_failures; }
    // Outcome kinds the workload does not provoke on purpose, each with its count.
    QStringList undesignedOutcomes() const;

private:
    QHash<QString, std::vector<qint64>> m_latencyNs;
    QHash<QString, int> m_outcomes;
    QStringList m_failures;
    int m_failureCount = 0;
};
