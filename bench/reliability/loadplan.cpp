/*
 * Splits the test bed's participants into the key pools of a load run and lists each pool's state
 * keys for the later check. make() takes customers and branches from the front of the bed's lists,
 * and the key functions derive their results from the finished plan alone, so clients and verdict
 * work from the same pools.
 */
#include "loadplan.h"

#include "loadbed.h"
#include "storedstate.h"

#include <stdexcept>

namespace {

constexpr int ownedPerClient = 4;
constexpr int sharedBranchCount = 48;

// One key for each pair of code and tax: 48 branches with 3 taxes give 144 keys.
QStringList keysOf(const QString &type, const QStringList &codes, const QStringList &taxes)
{
    QStringList keys;
    for (const QString &code : codes)
        for (const QString &tax : taxes)
            keys << StoredState::participantKey(type, code, tax);
    return keys;
}

} // namespace

LoadPlan LoadPlan::make(const LoadBed &bed, int clients, const StateMap &defaults, const StateMap &participants)
{
    LoadPlan plan;
    plan.taxes = bed.taxes;
    plan.taxNames = bed.taxNames;
    plan.codesByTax = bed.codesByTax;
    plan.initialDefaults = defaults;
    plan.initialParticipants = participants;

    const QStringList customers = bed.participantsByType.value(QStringLiteral("C"));
    const QStringList branches = bed.participantsByType.value(QStringLiteral("L"));
    // 32 clients need 32 * 4 = 128 customers. A type the bed lacks yields an empty list and ends
    // here too.
    if (customers.size() < clients * ownedPerClient || branches.size() < sharedBranchCount)
        throw std::runtime_error("the demo scale is too small for this many clients");
    plan.ownedCustomers.resize(clients);
    // Deals the customers out in turn, so no list position goes to two clients: with 32 clients,
    // index 33 goes to client 1.
    for (int i = 0; i < clients * ownedPerClient; ++i)
        plan.ownedCustomers[i % clients] << customers[i];
    plan.sharedBranches = branches.mid(0, sharedBranchCount);
    plan.batchSuppliers = bed.participantsByType.value(QStringLiteral("F"));
    return plan;
}

QStringList LoadPlan::defaultKeys() const
{
    QStringList keys;
    for (const QString &tax : taxes)
        keys << StoredState::defaultKey(tax);
    return keys;
}

QStringList LoadPlan::sharedKeys() const
{
    return keysOf(QStringLiteral("L"), sharedBranches, taxes);
}

QStringList LoadPlan::ownedKeys() const
{
    QStringList codes;
    for (const QStringList &mine : ownedCustomers)
        codes << mine;
    return keysOf(QStringLiteral("C"), codes, taxes);
}

QStringList LoadPlan::batchKeys() const
{
    return keysOf(QStringLiteral("F"), batchSuppliers, taxes);
}
