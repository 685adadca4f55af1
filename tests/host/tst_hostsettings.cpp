// The host's settings as QSettings holds them and as WebURL/WebPort report them.

#include "hostfunctions.h"
#include "hostsettings.h"
#include "netconnection.h"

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
        QTest::newRow("URL") << "http://srv-fiscal:8123" << "srv-fiscal" << 8123;
        QTest::newRow("host and port") << "10.0.0.5:9000" << "10.0.0.5" << 9000;
        QTest::newRow("URL without port") << "http://srv-fiscal" << "srv-fiscal" << 80;
        QTest::newRow("not set: the server's default") << "" << "127.0.0.1" << 8052;
    }
    void serverAddress()
    {
        QFETCH(QString, server);
        QFETCH(QString, host);
        QFETCH(int, port);
        QSettings stored("rcd", "rcd-host");
        if (!server.isEmpty())
            stored.setValue("server", server);
        stored.sync();
        HostSettings::instance().reload();
        QCOMPARE(WebURL(), host);
        QCOMPARE(WebPort(), port);
    }

    void storedValuesAndOverrides()
    {
        QSettings stored("rcd", "rcd-host");
        stored.setValue("db", "sqlite:/srv/rcd/shared.db");
        stored.setValue("tokenFile", "/etc/rcd/token");
        stored.setValue("modules", "/opt/rcd/modules");
        stored.setValue("timeout", 5);
        stored.sync();
        HostSettings &settings = HostSettings::instance();
        settings.reload();
        QCOMPARE(settings.dbUrl(), QStringLiteral("sqlite:/srv/rcd/shared.db"));
        QCOMPARE(settings.tokenFile(), QStringLiteral("/etc/rcd/token"));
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
