#pragma once
// The database and the servers one load run works against: a fresh SQLite file, a throwaway
// PostgreSQL cluster, or a given empty PostgreSQL database; seeded with the demo data plus
// more revenue codes per tax than the demo has, so that concurrent writes have codes to
// choose from and a lost write is visible in the final state.

#include "serverprocess.h"
#include "storage/database.h"

#include <QHash>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <vector>

struct LoadBedOptions {
    QString backend = QStringLiteral("sqlite"); // "sqlite" or "postgresql"
    QString postgresUrl;                        // an empty database to use instead of a new cluster
    QString serverProgram;
    QString clusterScript;                      // scripts/pg-cluster
    int scale = 1000;                           // demo participants per type
    int servers = 1;
    int extraCodesPerTax = 20;
};

class LoadBed {
public:
    explicit LoadBed(const LoadBedOptions &options); // throws std::runtime_error
    ~LoadBed();

    QString databaseUrl() const { return m_url; }
    QList<QUrl> serverUrls() const;
    Storage::Database &database() { return *m_db; }
    void stopServers();
    // Leaves the work directory with the server logs in place; returns where it is.
    QString keepLogs();

    // What the seeded database holds, for planning the writes.
    QStringList taxes;
    QHash<QString, QString> taxNames;
    QHash<QString, QStringList> codesByTax;
    QHash<QString, QStringList> participantsByType; // "F", "C", "L" -> codes, sorted

private:
    void startCluster();
    void addRevenueCodes(int perTax);
    void readReference();

    LoadBedOptions m_options;
    QTemporaryDir m_work;
    QString m_clusterDir;
    QString m_url;
    std::unique_ptr<Storage::Database> m_db;
    std::vector<std::unique_ptr<ServerProcess>> m_servers;
};
