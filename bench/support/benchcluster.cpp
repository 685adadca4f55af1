#include "benchcluster.h"

#include <QDir>
#include <QProcess>

namespace {

const QString script = QStringLiteral(RCD_PG_CLUSTER_SCRIPT);

} // namespace

BenchCluster::BenchCluster() : m_dir(QDir::tempPath() + QStringLiteral("/rcd-bench-pg.XXXXXX"))
{
    m_dir.setAutoRemove(false);
    m_url = qEnvironmentVariable("RCD_BENCH_PG_URL");
    if (m_url.isEmpty()) {
        m_own = true;
        QProcess start;
        start.start(script, {QStringLiteral("start"), m_dir.path()});
        start.waitForFinished(120000);
        const QString port = QString::fromUtf8(start.readAllStandardOutput()).trimmed();
        if (start.exitCode() != 0 || port.isEmpty()) {
            m_error = QStringLiteral("cannot start a cluster: ") + QString::fromUtf8(start.readAllStandardError());
            return;
        }
        m_url = QStringLiteral("postgresql://rcd@127.0.0.1:%1/rcd_test").arg(port);
    }
    qputenv("RCD_TEST_PG_URL", m_url.toUtf8());
}

BenchCluster::~BenchCluster()
{
    if (m_own)
        QProcess::execute(script, {QStringLiteral("stop"), m_dir.path()});
    else
        m_dir.remove();
}
