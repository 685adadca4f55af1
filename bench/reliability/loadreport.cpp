/*
 * Merges the statistics of the clients and turns them into the figures of the run. Each client's
 * stats go in through add(), and the other methods read only what has been merged so far. Raw
 * samples are kept rather than summaries, because the percentiles of separate clients cannot be
 * combined into an overall one.
 */
#include "loadreport.h"

#include <algorithm>

// Takes the samples by value because it sorts them. Without samples it returns zeros: size() - 1
// would wrap round on an empty vector.
LatencySummary LatencySummary::of(std::vector<qint64> samplesNs)
{
    LatencySummary summary;
    summary.calls = qsizetype(samplesNs.size());
    if (samplesNs.empty())
        return summary;
    std::sort(samplesNs.begin(), samplesNs.end());
    // Nearest rank, with 0.5 added to round the index. For 200 samples, p99 is 0.99 * 199 + 0.5 =
    // 197.51, so index 197. Dividing by 1e6 turns nanoseconds into milliseconds.
    const auto at = [&](double q) { return double(samplesNs[size_t(q * double(samplesNs.size() - 1) + 0.5)]) / 1e6; };
    summary.p50Ms = at(0.50);
    summary.p99Ms = at(0.99);
    return summary;
}

void LoadReport::add(const ClientStats &stats)
{
    for (auto it = stats.latencyNs.cbegin(); it != stats.latencyNs.cend(); ++it) {
        std::vector<qint64> &all = m_latencyNs[it.key()];
        all.insert(all.end(), it->begin(), it->end());
    }
    for (auto it = stats.outcomes.cbegin(); it != stats.outcomes.cend(); ++it)
        m_outcomes[it.key()] += *it;
    // A client keeps the text of only its first few failures, so the count is added separately and
    // can exceed the list's size.
    m_failures << stats.failures;
    m_failureCount += stats.failureCount;
}

qsizetype LoadReport::calls() const
{
    qsizetype n = 0;
    for (const auto &samples : m_latencyNs)
        n += qsizetype(samples.size());
    return n;
}

QStringList LoadReport::undesignedOutcomes() const
{
    QStringList kinds;
    for (auto it = m_outcomes.cbegin(); it != m_outcomes.cend(); ++it)
        if (!LoadClient::designedOutcomes().contains(it.key()))
            kinds << QStringLiteral("%1 x%2").arg(it.key()).arg(*it);
    return kinds;
}

LatencySummary LoadReport::overall() const
{
    std::vector<qint64> all;
    for (const auto &samples : m_latencyNs)
        all.insert(all.end(), samples.begin(), samples.end());
    return LatencySummary::of(all);
}

// seconds is a divisor and must be above zero.
void LoadReport::print(QTextStream &out, double seconds) const
{
    const LatencySummary total = overall();
    out << QStringLiteral("calls: %1 in %2 s = %3 calls/s; latency p50 %4 ms, p99 %5 ms\n")
               .arg(total.calls).arg(seconds, 0, 'f', 1).arg(double(total.calls) / seconds, 0, 'f', 0)
               .arg(total.p50Ms, 0, 'f', 2).arg(total.p99Ms, 0, 'f', 2);
    // Hash order is arbitrary; sorting keeps the lines of two runs comparable.
    QStringList methods = m_latencyNs.keys();
    methods.sort();
    for (const QString &method : methods) {
        const LatencySummary s = LatencySummary::of(m_latencyNs.value(method));
        out << QStringLiteral("  %1 %2 calls, p50 %3 ms, p99 %4 ms\n")
                   .arg(method, -18).arg(s.calls, 7).arg(s.p50Ms, 7, 'f', 2).arg(s.p99Ms, 7, 'f', 2);
    }
    out << "refusals:";
    if (m_outcomes.isEmpty())
        out << " none";
    QStringList kinds = m_outcomes.keys();
    kinds.sort();
    for (const QString &kind : kinds)
        out << QStringLiteral(" %1 %2%3;").arg(kind).arg(m_outcomes.value(kind))
                   .arg(LoadClient::designedOutcomes().contains(kind) ? QString() : QStringLiteral(" (NOT DESIGNED)"));
    out << '\n';
}
