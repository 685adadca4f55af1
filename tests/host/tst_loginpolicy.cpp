// The login's decisions on their own: which refusal asks for a login and which call may be
// sent again, what a login's answer leads to, and what declining the dialog does.

#include "host/loginpolicy.h"

#include <QTest>

using namespace LoginPolicy;

// Runs four decision functions of the login against tables of inputs and expected answers. Each
// slot ending in _data fills the rows that QTest hands, one at a time, to the slot of the same
// name, which fetches the columns by name and compares one return value. No server, dialog or
// session object takes part, so the rows share no state. The three enums are registered as
// metatypes because a table keeps its cells as QVariant.
Q_DECLARE_METATYPE(AfterRefusal)
Q_DECLARE_METATYPE(AfterLogin)
Q_DECLARE_METATYPE(AfterDecline)

class TestLoginPolicy : public QObject {
    Q_OBJECT
private slots:
    void refusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("tokenFile");
        QTest::addColumn<bool>("repeated");
        QTest::addColumn<AfterRefusal>("after");
        // The one row that asks for a login: 401, no token file, not yet repeated. The next two
        // rows flip one flag each and must fail.
        QTest::newRow("401, no token file: log in") << 401 << false << false << AfterRefusal::AskLogin;
        QTest::newRow("401 again after the login: fail") << 401 << false << true << AfterRefusal::Fail;
        QTest::newRow("401 with a token file: the token is wrong") << 401 << true << false << AfterRefusal::Fail;
        QTest::newRow("403, a role that only reads") << 403 << false << false << AfterRefusal::Fail;
        // Status 0 stands for no HTTP answer. It must not lead to a repeat, since a change could
        // then be made twice.
        QTest::newRow("no answer (timeout, dropped): it may have run") << 0 << false << false << AfterRefusal::Fail;
        QTest::newRow("500") << 500 << false << false << AfterRefusal::Fail;
        QTest::newRow("503, the database away") << 503 << false << false << AfterRefusal::Fail;
        QTest::newRow("200 is no refusal") << 200 << false << false << AfterRefusal::Fail;
    }
    void refusals()
    {
        QFETCH(int, status);
        QFETCH(bool, tokenFile);
        QFETCH(bool, repeated);
        QFETCH(AfterRefusal, after);
        QCOMPARE(afterRefusal(status, tokenFile, repeated), after);
    }

    void logins_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<AfterLogin>("after");
        QTest::newRow("200: the session opens") << 200 << AfterLogin::Open;
        QTest::newRow("401 wrong password: ask again") << 401 << AfterLogin::AskAgain;
        // Being held back is handled like a wrong password: the user may try again, while the
        // other refusals end the login.
        QTest::newRow("429 held back: ask again") << 429 << AfterLogin::AskAgain;
        QTest::newRow("400") << 400 << AfterLogin::Fail;
        QTest::newRow("404, a server without logins") << 404 << AfterLogin::Fail;
        QTest::newRow("500") << 500 << AfterLogin::Fail;
        QTest::newRow("no answer") << 0 << AfterLogin::Fail;
    }
    void logins()
    {
        QFETCH(int, status);
        QFETCH(AfterLogin, after);
        QCOMPARE(afterLogin(status), after);
    }

    void declines_data()
    {
        QTest::addColumn<bool>("sessionBefore");
        QTest::addColumn<bool>("answeredBefore");
        QTest::addColumn<AfterDecline>("after");
        // Both flags have to be false for the host to end; either one alone is enough to fail just
        // the call.
        QTest::newRow("first login of the run: the host ends") << false << false << AfterDecline::QuitHost;
        QTest::newRow("after a session: the call fails") << true << false << AfterDecline::FailCall;
        QTest::newRow("after calls without accounts: the call fails") << false << true << AfterDecline::FailCall;
        QTest::newRow("after both") << true << true << AfterDecline::FailCall;
    }
    void declines()
    {
        QFETCH(bool, sessionBefore);
        QFETCH(bool, answeredBefore);
        QFETCH(AfterDecline, after);
        QCOMPARE(afterDecline(sessionBefore, answeredBefore), after);
    }

    void offered_data()
    {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QString>("offered");
        QTest::newRow("nothing known") << "" << "" << "";
        QTest::newRow("remembered from an earlier run") << "" << "maria" << "maria";
        QTest::newRow("the session's, over the remembered") << "ana" << "maria" << "ana";
    }
    void offered()
    {
        QFETCH(QString, session);
        QFETCH(QString, remembered);
        QFETCH(QString, offered);
        QCOMPARE(offeredLogin(session, remembered), offered);
    }
};

QTEST_GUILESS_MAIN(TestLoginPolicy)
#include "tst_loginpolicy.moc"
