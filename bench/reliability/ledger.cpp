#include "ledger.h"

#include <QMutexLocker>
#include <map>

KeyState stateOf(const StateMap &states, const QString &key)
{
    const auto it = states.constFind(key);
    return it == states.constEnd() ? KeyState() : KeyState(*it);
}

QString describe(const KeyState &state)
{
    return state ? QStringLiteral("\"%1\"").arg(*state) : QStringLiteral("absent");
}

QStringList compareExact(const QStringList &keys, const StateMap &expected, const StateMap &final)
{
    QStringList problems;
    for (const QString &key : keys) {
        const KeyState want = stateOf(expected, key), got = stateOf(final, key);
        if (want != got)
            problems << QStringLiteral("%1: expected %2, database has %3").arg(key, describe(want), describe(got));
    }
    return problems;
}

void TransitionLedger::record(const QString &key, const KeyState &from, const KeyState &to)
{
    QMutexLocker lock(&m_mutex);
    m_transitions[key].push_back({from, to});
}

int TransitionLedger::count() const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const auto &list : m_transitions)
        n += int(list.size());
    return n;
}

QStringList TransitionLedger::verify(const QStringList &keys, const StateMap &initial, const StateMap &final) const
{
    QMutexLocker lock(&m_mutex);
    QStringList problems;
    for (const QString &key : keys) {
        const KeyState first = stateOf(initial, key), last = stateOf(final, key);
        // Balance per state: transitions leaving minus transitions arriving. A path from
        // first to last leaves first once more than it arrives, and arrives at last once more.
        std::map<KeyState, int> balance;
        --balance[first];
        ++balance[last];
        QStringList path;
        const std::vector<Transition> accepted = m_transitions.value(key);
        for (const Transition &t : accepted) {
            ++balance[t.from];
            --balance[t.to];
            if (path.size() < 12)
                path << describe(t.from) + QStringLiteral("->") + describe(t.to);
        }
        if (accepted.size() > size_t(path.size()))
            path << QStringLiteral("... (%1 in all)").arg(accepted.size());
        for (const auto &[state, surplus] : balance) {
            if (surplus == 0)
                continue;
            problems << QStringLiteral("%1: initial %2, final %3, but the accepted writes %4 do not lead there")
                            .arg(key, describe(first), describe(last), path.isEmpty() ? QStringLiteral("(none)") : path.join(u' '));
            break;
        }
    }
    return problems;
}

void BatchLedger::record(Op op, const QString &code, qint64 sentNs, qint64 answeredNs, const QStringList &keys)
{
    QMutexLocker lock(&m_mutex);
    const int index = int(m_writes.size());
    m_writes.push_back({op, code, sentNs, answeredNs});
    for (const QString &key : keys)
        m_writesByKey[key].push_back(index);
}

int BatchLedger::count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_writes.size());
}

QStringList BatchLedger::verify(const QStringList &keys, const StateMap &initial, const StateMap &final) const
{
    QMutexLocker lock(&m_mutex);
    QStringList problems;
    for (const QString &key : keys) {
        const QString problem = verifyKey(key, stateOf(initial, key), stateOf(final, key));
        if (!problem.isEmpty())
            problems << QStringLiteral("%1: %2").arg(key, problem);
    }
    return problems;
}

QString BatchLedger::verifyKey(const QString &key, const KeyState &initial, const KeyState &final) const
{
    const std::vector<int> mine = m_writesByKey.value(key);
    bool anyInsert = false, anyUpdate = false;
    for (int i : mine)
        (m_writes[i].op == Op::Insert ? anyInsert : anyUpdate) = true;

    const bool mustExist = initial.has_value() || anyInsert;
    if (!final)
        return mustExist ? QStringLiteral("lost: initial %1, accepted writes gave it a code").arg(describe(initial)) : QString();
    if (!mustExist)
        return QStringLiteral("holds %1 although no accepted write gave it a code").arg(describe(final));

    // No write took effect: only possible while no update touched the key.
    if (final == initial && !anyUpdate)
        return QString();

    // Otherwise some accepted write of the final code was the last one to take effect.
    for (int w : mine) {
        const Write &last = m_writes[w];
        if (last.code != *final)
            continue;
        // An insert takes effect only on a key without a code: never on one that had a code
        // from the start, nor after an insert that surely came first.
        bool possible = !(last.op == Op::Insert && initial.has_value());
        for (int other : mine) {
            const Write &o = m_writes[other];
            if (other == w)
                continue;
            // An update sent after this write was answered came later and would have won.
            if (o.op == Op::Update && o.sentNs > last.answeredNs && o.code != *final)
                possible = false;
            if (last.op == Op::Insert && o.op == Op::Insert && o.answeredNs < last.sentNs && o.code != *final)
                possible = false;
        }
        if (last.op == Op::Update && !initial.has_value()) {
            // An update takes effect only once the key exists: some insert must have come first.
            bool insertBefore = false;
            for (int other : mine)
                if (m_writes[other].op == Op::Insert && m_writes[other].sentNs < last.answeredNs)
                    insertBefore = true;
            possible = possible && insertBefore;
        }
        if (possible)
            return QString();
    }
    return QStringLiteral("holds %1, which no order of the accepted writes leaves behind (initial %2)")
        .arg(describe(final), describe(initial));
}
