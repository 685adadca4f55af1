#include "host/loginpolicy.h"

namespace LoginPolicy {

AfterRefusal afterRefusal(int status, bool serviceTokenFile, bool repeatedAfterLogin)
{
    // A 401 is the one refusal that says the call did not run (the server checks the caller
    // before the method), so it alone may be sent again.
    if (status != 401 || serviceTokenFile || repeatedAfterLogin)
        return AfterRefusal::Fail;
    return AfterRefusal::AskLogin;
}

AfterLogin afterLogin(int status)
{
    if (status == 200)
        return AfterLogin::Open;
    if (status == 401 || status == 429)
        return AfterLogin::AskAgain;
    return AfterLogin::Fail;
}

AfterDecline afterDecline(bool sessionOpenedInThisRun, bool callAnsweredInThisRun)
{
    return sessionOpenedInThisRun || callAnsweredInThisRun ? AfterDecline::FailCall : AfterDecline::QuitHost;
}

QString offeredLogin(const QString &sessionLogin, const QString &remembered)
{
    return sessionLogin.isEmpty() ? remembered : sessionLogin;
}

QString declinedText()
{
    return QStringLiteral("Entrada cancelada; nada foi enviado ao servidor.");
}

} // namespace LoginPolicy
