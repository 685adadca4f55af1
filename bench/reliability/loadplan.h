#pragma once
// Who writes what during a load run. Keys fall into four pools, so that the final state of
// every key is something the driver can check:
//   defaults          every client, compare-and-set (SetRelacPorImp)
//   shared branches   every client, compare-and-set (SetRelacPartImp)
//   owned customers   one client each, so that client knows their exact state
//   batch suppliers   every client, batch registration on overlapping lists (SetRelacPartAuto)
// Everything else is untouched and must stay as it was.

#include "ledger.h"

#include <QHash>
#include <QStringList>
#include <QVector>

class LoadBed;

struct LoadPlan {
    QStringList taxes;
    QHash<QString, QString> taxNames;
    QHash<QString, QStringList> codesByTax;
    QStringList batchSuppliers;
    QStringList sharedBranches;
    QVector<QStringList> ownedCustomers; // per client
    StateMap initialDefaults;
    StateMap initialParticipants;

    // A revenue code valid for no tax: writes with it are refused by design.
    static QString invalidCode() { return QStringLiteral("0000"); }

    static LoadPlan make(const LoadBed &bed, int clients, const StateMap &defaults, const StateMap &participants);

    QStringList defaultKeys() const;
    QStringList sharedKeys() const;
    QStringList ownedKeys() const;
    QStringList batchKeys() const;
};
