// Faults in the middle of a call: the server killed while it writes 100,000 relationships in
// one call, and a server restarted under a client waiting in the host's connection. Runs the
// real rcd-appserver on the backend of RCD_TEST_BACKEND.

#include "batchsuppliers.h"
#include "netconnection.h"
#include "rpcclient.h"
#include "testserver.h"
#include "writewatch.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

constexpr int batchSize = 100000;
const QString module = QStringLiteral("RCD52300.rdmRelacCodRece");

bool postgres()
{
    return TestServer::backendFromEnvironment() == TestBackend::PostgreSql;
}

QString batchList()
{
    return BatchSuppliers::list(batchSize);
}

int scalar(QSqlDatabase db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        return -1;
    }
    return query.value(0).toInt();
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT
    std::unique_ptr<TestServer> m_server;

    bool startWithBatchSuppliers()
    {
        m_server = std::make_unique<TestServer>(TestServerOptions{.backend = TestServer::backendFromEnvironment(), .demo = true,
                                                                  .demoScale = 3});
        if (!m_server->start()) {
            qWarning("%s", qPrintable(m_server->errorString()));
            return false;
        }
        return BatchSuppliers::add(*m_server, batchSize);
    }

    // Relationships of tax 01 on the batch suppliers, and how many of them hold code.
    int batchRows(const QString &code = QString())
    {
        QString sql = QStringLiteral("SELECT COUNT(*) FROM RELACCODRECPART WHERE CDIMPOSTO = '01' AND CDFORNECED LIKE 'K%'");
        if (!code.isEmpty())
            sql += QStringLiteral(" AND CDRECEITA = '%1'").arg(code);
        return scalar(m_server->database(), sql);
    }

    RpcReply batch(const QString &operation, const QString &code)
    {
        RpcClient client(*m_server);
        return client.call(QStringLiteral("SetRelacPartAuto"), {"01", "F", batchList(), operation, code});
    }

private slots:
    void initTestCase()
    {
        if (postgres() && !TestServer::postgresAvailable())
            QSKIP("RCD_TEST_PG_URL is not set: no PostgreSQL to test on");
    }
    void cleanup() { m_server.reset(); }

    void killedMidBatchKeepsAllOrNothing_data();
    void killedMidBatchKeepsAllOrNothing();
    void restartUnderAWaitingClientGivesAClearError();
};

void TestFaults::killedMidBatchKeepsAllOrNothing_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("before"); // code every batch supplier holds first, "" for none
    QTest::newRow("insert") << "INS" << "";
    QTest::newRow("update") << "UPD" << "1708";
}

void TestFaults::killedMidBatchKeepsAllOrNothing()
{
    QFETCH(QString, operation);
    QFETCH(QString, before);
    QVERIFY(startWithBatchSuppliers());
    if (!before.isEmpty())
        QVERIFY2(batch(QStringLiteral("INS"), before).ok(), "the batch suppliers could not be given a first code");
    QCOMPARE(batchRows(before), before.isEmpty() ? 0 : batchSize);

    // The call goes out and the server is killed as soon as it is seen writing.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://%1:%2/%3/SetRelacPartAuto").arg(m_server->host()).arg(m_server->port()).arg(module)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(network.post(
        request, QJsonDocument(QJsonArray{"01", "F", batchList(), operation, "0588"}).toJson(QJsonDocument::Compact)));
    {
        WriteWatch watch(*m_server);
        QDeadlineTimer deadline(60000);
        while (!watch.serverIsWriting() && !reply->isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QVERIFY2(!reply->isFinished(), "the call ended before the server was seen writing");
        m_server->kill();
    }
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30000);
    QVERIFY(reply->error() != QNetworkReply::NoError);

    QVERIFY2(m_server->restart(), qPrintable(m_server->errorString()));
    if (!postgres())
        QCOMPARE(scalar(m_server->database(), QStringLiteral("SELECT COUNT(*) FROM pragma_integrity_check WHERE integrity_check = 'ok'")), 1);
    const int changed = batchRows(QStringLiteral("0588"));
    QVERIFY2(changed == 0 || changed == batchSize, qPrintable(QStringLiteral("%1 of %2 rows changed").arg(changed).arg(batchSize)));
    QCOMPARE(batchRows(), changed == 0 && before.isEmpty() ? 0 : batchSize);

    // The restarted server works on the same data, and the whole call can be made again.
    const RpcReply again = batch(operation, QStringLiteral("0588"));
    QVERIFY2(again.ok(), qPrintable(again.describe()));
    QCOMPARE(batchRows(QStringLiteral("0588")), batchSize);
}

// The host's connection, waiting for a long call, sees its server killed and started again:
// the caller gets a failure that says what happened, the call is not made behind its back,
// and the next call goes through.
void TestFaults::restartUnderAWaitingClientGivesAClearError()
{
    QVERIFY(startWithBatchSuppliers());
    TNetConnection connection;
    connection.ServerName = module;
    connection.Host = m_server->host();
    connection.Port = m_server->port();
    connection.TimeoutMs = 60000;
    connection.SetConnected(true);
    QVERIFY(connection.Connected());

    WriteWatch watch(*m_server);
    bool restarted = false;
    QTimer restarter;
    restarter.setInterval(2);
    QObject::connect(&restarter, &QTimer::timeout, [&] {
        if (restarted || !watch.serverIsWriting())
            return;
        restarted = true;
        m_server->kill();
        m_server->restart();
    });
    restarter.start();

    QString failure;
    try {
        connection.appServer().call(QStringLiteral("SetRelacPartAuto"),
                                    {QStringLiteral("01"), QStringLiteral("F"), batchList(), QStringLiteral("INS"), QStringLiteral("1708")});
    } catch (const NetError &error) {
        failure = error.text();
    }
    restarter.stop();
    QVERIFY(restarted);
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    QVERIFY2(failure.contains(QStringLiteral("servidor de aplicação")), qPrintable(failure));
    const int rows = batchRows();
    QVERIFY2(rows == 0 || rows == batchSize, qPrintable(QStringLiteral("%1 of %2 rows written").arg(rows).arg(batchSize)));
    QCOMPARE(m_server->calls(), QStringList());

    const ServerReply next = connection.appServer().call(QStringLiteral("GetRelacPartAuto"),
                                                         {QStringLiteral("01"), QStringLiteral("F"), QStringLiteral("_K000001_")});
    QVERIFY2(next.ok, qPrintable(next.error));
    QVERIFY(next.payload.has_value());
    QCOMPARE(next.payload->rows.size(), size_t(1));
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
