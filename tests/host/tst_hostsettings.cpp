// The host's settings as QSettings holds them and as WebURL/WebPort report them.

#include "host/hostfunctions.h"
#include "host/hostsettings.h"
#include "host/netconnection.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTest>

class TestHostSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { QSettings("rcd", "rcd-host").clear(); }

    void serverAddress_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("secure");
        QTest::newRow("URL") << "http://srv-fiscal:8123" << "srv-fiscal" << 8123 << false;
        QTest::newRow("host and port") << "10.0.0.5:9000" << "10.0.0.5" << 9000 << false;
        QTest::newRow("URL without port") << "http://srv-fiscal" << "srv-fiscal" << 80 << false;
        QTest::newRow("https URL") << "https://srv-fiscal:8443" << "srv-fiscal" << 8443 << true;
        QTest::newRow("https URL without port") << "https://srv-fiscal" << "srv-fiscal" << 443 << true;
        QTest::newRow("https in capitals") << "HTTPS://srv-fiscal" << "srv-fiscal" << 443 << true;
        QTest::newRow("not set: the server's default") << "" << "127.0.0.1" << 8052 << false;
    }
    void serverAddress()
    {
        QFETCH(QString, server);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, secure);
        QSettings stored("rcd", "rcd-host");
        if (!server.isEmpty())
            stored.setValue("server", server);
        stored.sync();
        HostSettings::instance().reload();
        QCOMPARE(WebURL(), host);
        QCOMPARE(WebPort(), port);
        QCOMPARE(HostSettings::instance().serverIsSecure(), secure);
    }

    // What may stand as the server's address; "" is accepted, anything else names the fault.
    void serverUrlProblems_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("problem");
        QTest::newRow("http URL") << "http://srv-fiscal:8123" << "";
        QTest::newRow("https URL") << "https://srv-fiscal:443" << "";
        QTest::newRow("scheme in capitals") << "HTTP://srv-fiscal:8123" << "";
        QTest::newRow("host and port") << "10.0.0.5:9000" << "";
        QTest::newRow("host only") << "srv-fiscal" << "";
        QTest::newRow("IPv6 with port") << "http://[::1]:8052" << "";
        QTest::newRow("highest port") << "srv:65535" << "";
        QTest::newRow("port above range") << "http://srv:99999" << "a porta \"99999\" de \"http://srv:99999\" não é válida; use um número de 1 a 65535.";
        QTest::newRow("port zero") << "srv:0" << "a porta \"0\" de \"srv:0\" não é válida; use um número de 1 a 65535.";
        QTest::newRow("negative port") << "srv:-1" << "a porta \"-1\" de \"srv:-1\" não é válida; use um número de 1 a 65535.";
        QTest::newRow("empty port") << "srv:" << "a porta \"\" de \"srv:\" não é válida; use um número de 1 a 65535.";
        QTest::newRow("ftp") << "ftp://srv:21" << "o esquema \"ftp\" de \"ftp://srv:21\" não é aceito; use http ou https.";
        QTest::newRow("file") << "file:///etc/passwd" << "\"file:///etc/passwd\" não é um endereço de servidor; use http://HOST:PORTA.";
        QTest::newRow("user in URL") << "http://ana@srv:80" << "\"http://ana@srv:80\" não é um endereço de servidor; use http://HOST:PORTA.";
        QTest::newRow("path") << "http://srv:80/rpc" << "\"http://srv:80/rpc\" não é um endereço de servidor; use http://HOST:PORTA.";
        QTest::newRow("empty") << "" << "\"\" não é um endereço de servidor; use http://HOST:PORTA.";
    }
    void serverUrlProblems()
    {
        QFETCH(QString, server);
        QFETCH(QString, problem);
        QCOMPARE(HostSettings::serverUrlProblem(server), problem);
    }

    void storedValuesAndOverrides()
    {
        QSettings stored("rcd", "rcd-host");
        stored.setValue("db", "sqlite:/srv/rcd/shared.db");
        stored.setValue("tokenFile", "/etc/rcd/token");
        stored.setValue("caFile", "/etc/rcd/ca.pem");
        stored.setValue("modules", "/opt/rcd/modules");
        stored.setValue("timeout", 5);
        stored.sync();
        HostSettings &settings = HostSettings::instance();
        settings.reload();
        QCOMPARE(settings.dbUrl(), QStringLiteral("sqlite:/srv/rcd/shared.db"));
        QCOMPARE(settings.tokenFile(), QStringLiteral("/etc/rcd/token"));
        QCOMPARE(settings.caFile(), QStringLiteral("/etc/rcd/ca.pem"));
        QCOMPARE(settings.modulesDir(), QStringLiteral("/opt/rcd/modules"));
        QCOMPARE(TNetConnection().TimeoutMs, 5000);
        settings.setServerUrl("http://outro:1");
        QCOMPARE(WebURL(), QStringLiteral("outro"));
        settings.reload(); // overrides go, stored values come back
        QCOMPARE(WebPort(), 8052);
        stored.setValue("timeout", "nonsense");
        stored.sync();
        settings.reload();
        QCOMPARE(TNetConnection().TimeoutMs, 30000);
    }
};

QTEST_MAIN(TestHostSettings)
#include "tst_hostsettings.moc"
