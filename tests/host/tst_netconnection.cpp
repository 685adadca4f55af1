// The connection to the application server against a real HTTP endpoint of the test's own:
// the request on the wire, the envelope, and each failure the caller must be able to tell;
// over https, against the real server with certificates made for the test.

#include "cannedhttpserver.h"
#include "host/hostsettings.h"
#include "host/netconnection.h"
#include "testcertificates.h"
#include "testserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <pwd.h>
#include <unistd.h>

Q_DECLARE_METATYPE(NetError::Kind)
Q_DECLARE_METATYPE(TestCertificates::Server)

namespace {
const QString serverName = QStringLiteral("RCD52300.rdmRelacCodRece");

QByteArray okReply(const DataPacket &packet) { return R"({"ok": true, "payload": )" + Packet::toBytes(packet) + "}"; }

DataPacket taxes()
{
    DataPacket p;
    p.fields = {{"CDIMPOSTO", FieldType::String, 2}, {"NRSEQ", FieldType::Float, 0}};
    p.rows = {{QStringLiteral("01"), 17.0}, {QStringLiteral("02"), QVariant()}};
    return p;
}

int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // free again once probe goes
}
} // namespace

class TestNetConnection : public QObject {
    Q_OBJECT

    void point(TNetConnection &net, int port)
    {
        net.ServerName = serverName;
        net.BeforeConnect = [port](TNetConnection &c) {
            c.Host = QStringLiteral("127.0.0.1");
            c.Port = port;
        };
    }

    // The settings name the server by https, trusting the authority of caFile when given.
    void pointOverHttps(TNetConnection &net, quint16 port, const QString &caFile)
    {
        HostSettings::instance().setServerUrl(QStringLiteral("https://127.0.0.1:%1").arg(port));
        HostSettings::instance().setCaFile(caFile);
        point(net, port);
    }

    TestCertificates m_certificates;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY2(m_certificates.make(), qPrintable(m_certificates.errorString()));
    }
    void init()
    {
        HostSettings::instance().reload();
        HostSettings::instance().setTokenFile({});
    }

    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("raises");
        QTest::addColumn<NetError::Kind>("kind");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("rows"); // -1: no payload
        QTest::addColumn<QString>("text"); // the reply's error, or a part of the failure's text

        using K = NetError::Kind;
        QTest::newRow("payload") << 200 << okReply(taxes()) << false << K::Malformed << true << 2 << "";
        QTest::newRow("null payload") << 200 << QByteArray(R"({"ok": true, "payload": null})") << false << K::Malformed << true << -1 << "";
        QTest::newRow("error envelope") << 200 << QByteArray(R"({"ok": false, "error": "Imposto não cadastrado."})")
                                        << false << K::Malformed << false << -1 << "Imposto não cadastrado.";
        QTest::newRow("401") << 401 << QByteArray(R"({"ok": false, "error": "token inválido"})") << true << K::HttpStatus
                             << false << -1 << "HTTP 401";
        QTest::newRow("404 names the method") << 404 << QByteArray("unknown method") << true << K::HttpStatus << false << -1
                                              << "GetRelacPorImp não encontrado";
        QTest::newRow("413") << 413 << QByteArray("body too large") << true << K::HttpStatus << false << -1 << "HTTP 413";
        QTest::newRow("500 keeps the server's short text") << 500 << QByteArray("falha inesperada") << true << K::HttpStatus
                                                           << false << -1 << "falha inesperada";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>proxy</html>") << true << K::Malformed << false << -1
                                  << "Resposta inválida";
        QTest::newRow("no ok member") << 200 << QByteArray(R"({"payload": null})") << true << K::Malformed << false << -1
                                      << "\"ok\"";
        QTest::newRow("payload not a packet") << 200 << QByteArray(R"({"ok": true, "payload": {"rows": 3}})") << true
                                              << K::Malformed << false << -1 << "Resposta inválida";
        // The envelope in other shapes than the server's own, and broken ones.
        QTest::newRow("members in another order") << 200 << "{\"payload\": " + Packet::toBytes(taxes()) + ", \"ok\": true}"
                                                  << false << K::Malformed << true << 2 << "";
        QTest::newRow("spaces around everything") << 200 << " \n{ \"ok\" :\ttrue ,\r\n \"payload\" : " + Packet::toBytes(taxes()) + " }\n"
                                                  << false << K::Malformed << true << 2 << "";
        QTest::newRow("another member") << 200 << QByteArray(R"({"ok": true, "payload": null, "took": [1, {"ms": 2}]})")
                                        << false << K::Malformed << true << -1 << "";
        QTest::newRow("error with escapes") << 200 << QByteArray("{\"ok\": false, \"error\": \"Linha \\\"1\\\"\\u0021\"}")
                                            << false << K::Malformed << false << -1 << "Linha \"1\"!";
        QTest::newRow("error without text") << 200 << QByteArray(R"({"ok": false})") << false << K::Malformed << false << -1 << "";
        QTest::newRow("a refusal ignores its payload") << 200 << QByteArray(R"({"ok": false, "error": "Recusado.", "payload": {"rows": 3}})")
                                                       << false << K::Malformed << false << -1 << "Recusado.";
        QTest::newRow("ok not a boolean") << 200 << QByteArray(R"({"ok": "true", "payload": null})") << true << K::Malformed
                                          << false << -1 << "falta o campo \"ok\"";
        QTest::newRow("empty object") << 200 << QByteArray("{}") << true << K::Malformed << false << -1 << "falta o campo \"ok\"";
        QTest::newRow("an array") << 200 << QByteArray(R"([{"ok": true}])") << true << K::Malformed << false << -1
                                  << "não é um objeto JSON";
        QTest::newRow("empty body") << 200 << QByteArray() << true << K::Malformed << false << -1 << "Resposta inválida";
        QTest::newRow("garbage after the envelope") << 200 << okReply(taxes()) + " {}" << true << K::Malformed << false << -1
                                                    << "Resposta inválida";
        QTest::newRow("cut short") << 200 << okReply(taxes()).chopped(4) << true << K::Malformed << false << -1
                                   << "Resposta inválida";
        QTest::newRow("payload a list") << 200 << QByteArray(R"({"ok": true, "payload": []})") << true << K::Malformed << false
                                        << -1 << "esperado um objeto";
        QTest::newRow("row too short") << 200
                                       << QByteArray(R"({"ok": true, "payload": {"fields": [{"name": "A", "type": "float"}], "rows": [[]]}})")
                                       << true << K::Malformed << false << -1 << "linha com 0 valores para 1 campos";
        QTest::newRow("value against its field") << 200
                                                 << QByteArray(R"({"ok": true, "payload": {"fields": [{"name": "A", "type": "float"}], "rows": [["x"]]}})")
                                                 << true << K::Malformed << false << -1 << "Resposta inválida";
    }
    void replies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, raises);
        QFETCH(NetError::Kind, kind);
        QFETCH(bool, ok);
        QFETCH(int, rows);
        QFETCH(QString, text);

        CannedHttpServer server;
        server.queue({status, body});
        TNetConnection net;
        point(net, server.port());
        net.SetConnected(true);
        QVERIFY(net.Connected());
        try {
            const ServerReply reply = net.appServer().call(QStringLiteral("GetRelacPorImp"));
            QVERIFY2(!raises, "the call should have failed");
            QCOMPARE(reply.ok, ok);
            QCOMPARE(reply.error, text);
            QCOMPARE(reply.payload.has_value(), rows >= 0);
            if (rows >= 0) {
                QCOMPARE(int(reply.payload->rows.size()), rows);
                QCOMPARE(reply.payload->fields, taxes().fields);
                QCOMPARE(reply.payload->rows[0].value(1).toDouble(), 17.0);
                QVERIFY(reply.payload->rows[1].value(1).isNull());
            }
        } catch (const NetError &e) {
            QVERIFY2(raises, qPrintable(e.text()));
            QCOMPARE(e.kind(), kind);
            QVERIFY2(e.text().contains(text), qPrintable(e.text()));
        }
    }

    void requestOnTheWire_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("with token") << "s3cr3t-token";
        QTest::newRow("without token") << "";
    }
    void requestOnTheWire()
    {
        QFETCH(QString, token);
        QTemporaryFile tokenFile;
        if (!token.isEmpty()) {
            QVERIFY(tokenFile.open());
            tokenFile.write(token.toUtf8() + "\n");
            tokenFile.flush();
            HostSettings::instance().setTokenFile(tokenFile.fileName());
        }
        CannedHttpServer server;
        server.queue({200, R"({"ok": true, "payload": null})"});
        TNetConnection net;
        point(net, server.port());

        ChangePacket delta;
        delta.fields = {{"CDIMPOSTO", FieldType::String, 2}, {"CDRECEITA", FieldType::String, 4}};
        delta.changes = {{Change::Op::Update, {QStringLiteral("01"), QStringLiteral("1708")}, {QStringLiteral("01"), QStringLiteral("5952")}}};
        net.appServer().call(QStringLiteral("SetRelacPorImp"), {QStringLiteral("Forncedor"), delta, QString()});

        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest &r = server.requests().first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(QUrl::fromPercentEncoding(r.path), QStringLiteral("/RCD52300.rdmRelacCodRece/SetRelacPorImp"));
        QVERIFY(r.headers.value("content-type").startsWith("application/json"));
        QCOMPARE(r.headers.value("authorization"), token.isEmpty() ? QByteArray() : ("Bearer " + token.toUtf8()));
        // Who works at this machine, for the server's history while it has no accounts.
        const passwd *account = getpwuid(getuid());
        QVERIFY(account);
        QCOMPARE(r.headers.value("x-rcd-user"), QByteArray(account->pw_name));
        const QJsonArray args = QJsonDocument::fromJson(r.body).array();
        QCOMPARE(args.size(), 3);
        QCOMPARE(args[0].toString(), QStringLiteral("Forncedor"));
        QCOMPARE(Packet::changesFromJson(args[1]).changes.size(), size_t(1));
        QCOMPARE(Packet::changesFromJson(args[1]).changes[0].newValues[1].toString(), QStringLiteral("5952"));
        QCOMPARE(args[2].toString(), QString());
    }

    void refusedConnect_data()
    {
        QTest::addColumn<bool>("throwException");
        QTest::newRow("ThrowException true") << true;
        QTest::newRow("ThrowException false") << false;
    }
    void refusedConnect()
    {
        QFETCH(bool, throwException);
        TNetConnection net;
        point(net, closedPort());
        net.ThrowException = throwException;
        try {
            net.SetConnected(true);
            QVERIFY(!throwException);
        } catch (const NetError &e) {
            QVERIFY(throwException);
            QCOMPARE(e.kind(), NetError::Kind::Refused);
            QVERIFY2(e.text().contains(QStringLiteral("recusada")), qPrintable(e.text()));
        }
        QVERIFY(!net.Connected());
        if (throwException)
            return;
        // The first call raises the failure the connect kept.
        try {
            net.appServer().call(QStringLiteral("GetRelacPorImp"));
            QFAIL("a call on a refused connection returned");
        } catch (const NetError &e) {
            QCOMPARE(e.kind(), NetError::Kind::NotConnected);
            QVERIFY2(e.text().contains(QStringLiteral("recusada")), qPrintable(e.text()));
        }
    }

    void serverGoneDuringCall()
    {
        auto server = std::make_unique<CannedHttpServer>();
        TNetConnection net;
        point(net, server->port());
        net.SetConnected(true);
        server.reset();
        try {
            net.appServer().call(QStringLiteral("GetRelacPorImp"));
            QFAIL("a call to a closed port returned");
        } catch (const NetError &e) {
            QCOMPARE(e.kind(), NetError::Kind::Refused);
            QVERIFY2(e.text().contains(QStringLiteral("recusada")), qPrintable(e.text()));
        }
    }

    // The wait is a local event loop: timers (the busy indicator's animation) keep running.
    void timeoutWhileTheLoopRuns()
    {
        CannedHttpServer server;
        server.queue({200, {}, true});
        TNetConnection net;
        point(net, server.port());
        net.TimeoutMs = 400;
        net.SetConnected(true);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(20);
        QElapsedTimer clock;
        clock.start();
        try {
            net.appServer().call(QStringLiteral("GetRelacPorImp"));
            QFAIL("a call that was never answered returned");
        } catch (const NetError &e) {
            QCOMPARE(e.kind(), NetError::Kind::Timeout);
            QVERIFY2(e.text().contains(QStringLiteral("Tempo esgotado")), qPrintable(e.text()));
        }
        QVERIFY(clock.elapsed() >= 350);
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    }

    // Host and port are asked at every connect, and reading the server object reconnects.
    void beforeConnectAtEveryConnect()
    {
        CannedHttpServer first, second;
        second.queue({200, R"({"ok": true, "payload": null})"});
        int port = first.port();
        int connects = 0;
        TNetConnection net;
        net.ServerName = serverName;
        net.BeforeConnect = [&](TNetConnection &c) {
            ++connects;
            c.Host = QStringLiteral("127.0.0.1");
            c.Port = port;
        };
        net.SetConnected(true);
        QCOMPARE(net.Port, first.port());
        net.SetConnected(true); // already connected: no new connect
        QCOMPARE(connects, 1);
        net.SetConnected(false);
        port = second.port();
        QVERIFY(net.appServer().call(QStringLiteral("GetRelacPorImp")).ok);
        QCOMPARE(connects, 2);
        QVERIFY(net.Connected());
        QCOMPARE(first.requests().size(), 0);
        QCOMPARE(second.requests().size(), 1);
    }

    // A real call of the module over https, the server's certificate signed by the authority
    // of the CA file.
    void callsOverHttps()
    {
        TestServer server({.demo = true, .demoScale = 5, .extraArguments = m_certificates.serverArguments()});
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        TNetConnection net;
        pointOverHttps(net, server.port(), m_certificates.authority());
        net.SetConnected(true);
        const ServerReply reply = net.appServer().call(QStringLiteral("GetVdCodRece"), {QStringLiteral("01"), QString()});
        QVERIFY(reply.ok);
        QVERIFY(reply.payload && !reply.payload->rows.empty());
        QCOMPARE(server.calls(), QStringList{QStringLiteral("GetVdCodRece")});
    }

    void refusesTheServersCertificate_data()
    {
        QTest::addColumn<TestCertificates::Server>("certificate");
        QTest::addColumn<bool>("trustingTheAuthority");
        QTest::addColumn<QString>("reason");
        using S = TestCertificates::Server;
        QTest::newRow("self-signed") << S::SelfSigned << true << "emitido por uma autoridade certificadora desconhecida";
        QTest::newRow("another name") << S::WrongName << true << "emitido para outro nome, não para 127.0.0.1";
        QTest::newRow("expired") << S::Expired << true << "vencido";
        QTest::newRow("an authority the host was not given") << S::Good << false
                                                             << "emitido por uma autoridade certificadora desconhecida";
    }
    // When the module connects, and nothing is called.
    void refusesTheServersCertificate()
    {
        QFETCH(TestCertificates::Server, certificate);
        QFETCH(bool, trustingTheAuthority);
        QFETCH(QString, reason);
        TestServer server({.extraArguments = m_certificates.serverArguments(certificate)});
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        TNetConnection net;
        pointOverHttps(net, server.port(), trustingTheAuthority ? m_certificates.authority() : QString());
        try {
            net.SetConnected(true);
            QFAIL("a connect to a server with a bad certificate succeeded");
        } catch (const NetError &e) {
            QCOMPARE(e.kind(), NetError::Kind::Refused);
            const QString refused = QStringLiteral("Não foi possível conectar: o certificado do servidor de aplicação em "
                                                   "127.0.0.1:%1 foi recusado: %2 (")
                                        .arg(server.port())
                                        .arg(reason);
            QVERIFY2(e.text().startsWith(refused), qPrintable(e.text()));
        }
        QVERIFY(!net.Connected());
        QCOMPARE(server.calls(), QStringList());
    }

    // The server changed between the connect and the call: the call is refused the same way,
    // before anything is sent.
    void refusesTheCertificateOfACall()
    {
        TestServer good({.extraArguments = m_certificates.serverArguments()});
        QVERIFY2(good.start(), qPrintable(good.errorString()));
        TNetConnection net;
        pointOverHttps(net, good.port(), m_certificates.authority());
        net.SetConnected(true);
        good.stop();
        const QString samePort = QStringLiteral("127.0.0.1:%1").arg(good.port());
        TestServer expired({.extraArguments = m_certificates.serverArguments(TestCertificates::Server::Expired)
                                + QStringList{QStringLiteral("--listen"), samePort}});
        QVERIFY2(expired.start(), qPrintable(expired.errorString()));
        QCOMPARE(expired.port(), good.port());
        try {
            net.appServer().call(QStringLiteral("GetRelacPorImp"));
            QFAIL("a call to a server with an expired certificate returned");
        } catch (const NetError &e) {
            QCOMPARE(e.kind(), NetError::Kind::Refused);
            QVERIFY2(e.text().startsWith(QStringLiteral("A chamada GetRelacPorImp não foi enviada: o certificado do servidor "
                                                        "de aplicação em %1 foi recusado: vencido (")
                                             .arg(samePort)),
                     qPrintable(e.text()));
        }
        QCOMPARE(expired.calls(), QStringList());
    }

    void unreadableCaFileRefusesTheConnect()
    {
        CannedHttpServer server;
        TNetConnection net;
        pointOverHttps(net, server.port(), QStringLiteral("/nonexistent/ca.pem"));
        try {
            net.SetConnected(true);
            QFAIL("a connect with an unreadable CA file succeeded");
        } catch (const NetError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("arquivo de certificados de CA /nonexistent/ca.pem")), qPrintable(e.text()));
        }
        QCOMPARE(server.requests().size(), 0);
    }

    void unreadableTokenFileRaises()
    {
        HostSettings::instance().setTokenFile(QStringLiteral("/nonexistent/token"));
        CannedHttpServer server;
        TNetConnection net;
        point(net, server.port());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, net.appServer().call(QStringLiteral("GetRelacPorImp")));
        QCOMPARE(server.requests().size(), 0);
    }
};

QTEST_MAIN(TestNetConnection)
#include "tst_netconnection.moc"
