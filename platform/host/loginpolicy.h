#pragma once
// What the host does when the application server asks who is calling: the decisions of the
// login, apart from the dialog and the wire (netconnection.h does those), so that each can
// be checked on its own.
//
//   a call refused with 401, no service token file     the login dialog, then the call once more
//   a call refused with 401 again after that login     the call fails
//   a 401 with a service token file, any other status  the call fails, as before there were logins
//   no answer at all (timeout, dropped connection)     the call fails and is never sent again:
//                                                      it may have run
//   the login answered 200                             the session opens
//   the login answered 401 or 429                      the dialog again, with the server's text
//   the login answered anything else                   the call fails
//   the dialog declined at the first login of the run  the host ends (exit code 0, no box):
//     (no session yet, no call answered yet)           nothing was loaded, nothing can be lost
//   the dialog declined later                          the call fails ("Entrada cancelada"),
//     (a session expired, or the server took calls     and what the screens hold stays pending
//     without accounts before)

#include <QString>

namespace LoginPolicy {

enum class AfterRefusal { Fail, AskLogin };
// status: the HTTP status of the call's answer, 0 when none came.
AfterRefusal afterRefusal(int status, bool serviceTokenFile, bool repeatedAfterLogin);

enum class AfterLogin { Open, AskAgain, Fail };
// status: the HTTP status of POST /login's answer, 0 when none came.
AfterLogin afterLogin(int status);

enum class AfterDecline { QuitHost, FailCall };
AfterDecline afterDecline(bool sessionOpenedInThisRun, bool callAnsweredInThisRun);

// The user name the dialog starts with: the session's (open or just ended), else the one
// remembered from the last login that succeeded.
QString offeredLogin(const QString &sessionLogin, const QString &remembered);

// The failure of a call whose login was declined.
QString declinedText();

} // namespace LoginPolicy
