#pragma once
// One of the load driver's clients: a thread's worth of the calls the screens make, in a
// random mix, each write recorded in the shared ledgers when the server accepts it.
//
// Reads check what they can: a client's own customers must read back exactly as it wrote
// them. Writes are sent as the screens send them (change packets with the old values read
// just before, batch registration as new and other lists); a few are invalid on purpose and
// must be refused.

#include "dataset/packet.h"
#include "ledger.h"
#include "loadplan.h"
#include "rpcclient.h"

#include <QHash>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <random>
#include <vector>

// Everything that passes between the clients and the verdict.
struct LoadLedgers {
    TransitionLedger defaults;
    TransitionLedger shared;
    BatchLedger batch;
};

struct ClientStats {
    QHash<QString, std::vector<qint64>> latencyNs; // per method
    QHash<QString, int> outcomes;                  // refusal kinds, designed or not
    QStringList failures;                          // the first few, word for word
    int failureCount = 0;
    StateMap owned; // final state of this client's customers as it knows it
};

class LoadClient {
public:
    LoadClient(int id, const QUrl &server, const LoadPlan &plan, LoadLedgers &ledgers);

    void run(qint64 deadlineNs);
    const ClientStats &stats() const { return m_stats; }

    // Refusal kinds the workload is built to provoke; any other kind fails the run.
    static const QStringList &designedOutcomes();

private:
    enum class Expect { Accept, AcceptOrConflict, Refuse };

    void readSomething();
    void writeDefault();
    void writeShared();
    void writeOwned();
    void registerBatch();

    // A call with the times it was sent and answered, which order it against other clients' calls.
    struct Timed {
        RpcReply reply;
        qint64 sentNs, answeredNs;
    };
    Timed call(const QString &method, const QJsonArray &args);
    std::optional<DataPacket> read(const QString &method, const QJsonArray &args);
    bool judge(const RpcReply &reply, Expect expect, const QString &what);
    void fail(const QString &what);

    int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(m_random)); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    const QString &pickFrom(const QStringList &list) { return list.at(pick(int(list.size()))); }
    QString otherCode(const QString &tax, const QString &current);

    int m_id;
    RpcClient m_rpc;
    const LoadPlan &m_plan;
    LoadLedgers &m_ledgers;
    std::mt19937_64 m_random;
    ClientStats m_stats;
};
