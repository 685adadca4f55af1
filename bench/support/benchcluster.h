#pragma once
// The PostgreSQL cluster a benchmark runs on: RCD_BENCH_PG_URL (postgresql://USER@HOST:PORT/DB
// of a cluster where databases may be created) when set, else a throwaway cluster of its own
// started with scripts/pg-cluster and removed by the destructor. Either way its URL goes into
// RCD_TEST_PG_URL, where TestServer creates the databases.

#include <QString>
#include <QTemporaryDir>

class BenchCluster {
public:
    BenchCluster();
    ~BenchCluster();
    BenchCluster(const BenchCluster &) = delete;
    BenchCluster &operator=(const BenchCluster &) = delete;

    // Empty when no cluster could be had; error() then says why.
    QString url() const { return m_url; }
    QString error() const { return m_error; }

private:
    bool m_own = false;
    // The cluster's own directory, which the script hands to the postgres user and removes.
    QTemporaryDir m_dir;
    QString m_url;
    QString m_error;
};
