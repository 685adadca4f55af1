// The main screen saving a default while its connection to the server drops: the change stays
// pending, the user reads that the connection failed, and the call is not made again behind
// the user's back. The screen, the grid, the host's connection and the server are real; the
// network in between loses traffic on purpose.

#include "dropproxy.h"
#include "mainscreenfixture.h"

#include "contracts/hostframework.h"
#include "host/hostsettings.h"

#include <QAction>
#include <QTest>

using Rcd52300::TfrmRelacCodRece;

class TestConnectionDrop : public QObject {
    Q_OBJECT
    MainScreenFixture fixture;

    QString storedDefault(const char *tax)
    {
        return fixture.value("SELECT CDRECEITA FROM RELACCODRECIMP WHERE CDIMPOSTO = ?", {QString::fromLatin1(tax)}).toString();
    }

private slots:
    void initTestCase() { installEventBoundary(); }
    void cleanup() { QVERIFY2(fixture.finish(), qPrintable(fixture.error())); }

    void aSaveCutOffStaysPendingAndSaysSo_data();
    void aSaveCutOffStaysPendingAndSaysSo();
};

void TestConnectionDrop::aSaveCutOffStaysPendingAndSaysSo_data()
{
    QTest::addColumn<DropProxy::Mode>("mode");
    QTest::addColumn<QString>("stored"); // the default of 01 in the database afterwards
    QTest::addColumn<int>("callsAtServer");
    QTest::newRow("cut before the server hears it") << DropProxy::Mode::CutRequests << "1708" << 0;
    QTest::newRow("answer lost after the server saved it") << DropProxy::Mode::LoseAnAnswer << "0588" << 1;
}

void TestConnectionDrop::aSaveCutOffStaysPendingAndSaysSo()
{
    QFETCH(DropProxy::Mode, mode);
    QFETCH(QString, stored);
    QFETCH(int, callsAtServer);
    QVERIFY2(fixture.start(), qPrintable(fixture.error()));
    DropProxy proxy(fixture.server().port());
    HostSettings::instance().setServerUrl(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()));
    TfrmRelacCodRece *screen = fixture.openScreen();
    QVERIFY(screen);
    QVERIFY(focusInto(*screen->dbgPadrao()));
    fixture.settledCalls();
    fixture.prompter().clearLog();

    pressKey(Qt::Key_End); // the revenue code of the first row, tax 01
    typeKeys("0588");
    proxy.setFault(mode, "SetRelacPorImp");
    screen->mnuGravar()->trigger();
    proxy.setFault(DropProxy::Mode::Pass);

    const QStringList shown = shownLines(fixture.prompter().log());
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(QLatin1String("error: ")) && shown.first().contains(QStringLiteral("conexão"))
                 && shown.first().contains(QStringLiteral("servidor de aplicação")),
             qPrintable(shown.first()));
    QVERIFY(proxy.dropped() >= 1);
    QCOMPARE(screen->cdsRelacPorImp->state(), DataSetState::Browse);
    QCOMPARE(screen->cdsRelacPorImp->fieldByName(QStringLiteral("CDRECEITA")).asString(), QStringLiteral("0588"));
    QCOMPARE(screen->cdsRelacPorImp->changeCount(), 1);
    QCOMPARE(storedDefault("01"), stored);
    QCOMPARE(fixture.settledCalls().count(QStringLiteral("SetRelacPorImp")), callsAtServer);
}

QTEST_MAIN(TestConnectionDrop)
#include "tst_connectiondrop.moc"
