#pragma once
// What the load driver knows about the writes the server accepted, and the checks of the
// database's final state against that knowledge. A key names one stored relationship (a tax
// for a default, participant and tax for an own relationship); its state is absent or the
// revenue code it holds.

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

using KeyState = std::optional<QString>;
using StateMap = QHash<QString, QString>; // a key that is not in the map is absent

KeyState stateOf(const StateMap &states, const QString &key);
QString describe(const KeyState &state);

// The keys must hold exactly the expected states. One line per key that does not.
QStringList compareExact(const QStringList &keys, const StateMap &expected, const StateMap &final);

// Keys written only by compare-and-set: every accepted write names the state it replaced.
// The accepted transitions of a key form one path from its first state to its last, in an
// order nobody needs to know; so in every state but those two as many transitions leave as
// arrive. A lost update (two writes accepted from the same state), a lost write, or a refused
// write that was applied after all upsets that balance.
class TransitionLedger {
public:
    void record(const QString &key, const KeyState &from, const KeyState &to);
    QStringList verify(const QStringList &keys, const StateMap &initial, const StateMap &final) const;
    int count() const;

private:
    struct Transition {
        KeyState from, to;
    };
    mutable QMutex m_mutex;
    QHash<QString, std::vector<Transition>> m_transitions;
};

// Keys written by batch registration, which writes without looking: "INS" gives the code to
// each listed key that has none, "UPD" sets the code of each listed key that has one, and
// nothing removes a key. The order of two calls is known only when one was sent after the
// other was answered. The final state of a key must be one that some order consistent with
// those facts leaves behind; a code no accepted call wrote is a refused or invented write.
class BatchLedger {
public:
    enum class Op { Insert, Update };
    void record(Op op, const QString &code, qint64 sentNs, qint64 answeredNs, const QStringList &keys);
    QStringList verify(const QStringList &keys, const StateMap &initial, const StateMap &final) const;
    int count() const;

private:
    struct Write {
        Op op;
        QString code;
        qint64 sentNs, answeredNs;
    };
    QString verifyKey(const QString &key, const KeyState &initial, const KeyState &final) const;

    mutable QMutex m_mutex;
    std::vector<Write> m_writes;
    QHash<QString, std::vector<int>> m_writesByKey;
};
