// A module package for the tests that run rcd-host itself: it opens like a module's screen,
// with one call to the server, and plays the user at whatever box or dialog the host shows
// meanwhile, as RCD_TEST_LOGIN_STEPS says, one step per login dialog, separated by commas:
//   esc              Esc in the dialog
//   LOGIN:PASSWORD   types both and presses Enter
// A login dialog with no step left gets Esc. What it sees and does goes to standard output,
// one line each:
//   dialog: REFUSAL | LOGIN    a login dialog: the server's text and the user name offered
//   box: TEXT                  a message box (closed with its default button)
//   call ok                    the call was answered
// With RCD_TEST_QUIT_AFTER=1 it closes the main window after the call, as Arquivo → Sair.

#include "host/hostfunctions.h"
#include "host/netconnection.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <cstdio>

namespace {

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QStringList &steps()
{
    static QStringList left = qEnvironmentVariable("RCD_TEST_LOGIN_STEPS").split(u',', Qt::SkipEmptyParts);
    return left;
}

void press(QWidget *target, Qt::Key key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &up);
}

// Answers the modal window on top, once.
void answerTopWindow()
{
    QWidget *top = QApplication::activeModalWidget();
    if (!top || top->property("robotAnswered").toBool() || !top->isVisible())
        return;
    top->setProperty("robotAnswered", true);
    if (auto *box = qobject_cast<QMessageBox *>(top)) {
        say(QStringLiteral("box: ") + box->text());
        press(box, Qt::Key_Return);
        return;
    }
    if (top->objectName() != QLatin1String("LoginDialog"))
        return;
    auto *why = top->findChild<QLabel *>(QStringLiteral("lblMotivo"));
    auto *login = top->findChild<QLineEdit *>(QStringLiteral("edtUsuario"));
    auto *password = top->findChild<QLineEdit *>(QStringLiteral("edtSenha"));
    say(QStringLiteral("dialog: %1 | %2").arg(why ? why->text() : QStringLiteral("?"), login ? login->text() : QStringLiteral("?")));
    const QString step = steps().isEmpty() ? QStringLiteral("esc") : steps().takeFirst();
    if (step == QLatin1String("esc") || !login || !password) {
        press(top, Qt::Key_Escape);
        return;
    }
    login->setText(step.section(u':', 0, 0));
    password->setText(step.section(u':', 1));
    press(top, Qt::Key_Return);
}

} // namespace

extern "C" Q_DECL_EXPORT void IniProc()
{
    static QPointer<QTimer> robot;
    if (!robot) {
        robot = new QTimer(qApp);
        QObject::connect(robot, &QTimer::timeout, [] { answerTopWindow(); });
        robot->start(20);
    }
    const auto quitAfter = qScopeGuard([] {
        if (qEnvironmentVariable("RCD_TEST_QUIT_AFTER") == QLatin1String("1") && hostMainWindow())
            QMetaObject::invokeMethod(hostMainWindow(), "close", Qt::QueuedConnection);
    });
    TNetConnection net;
    net.ServerName = QStringLiteral("RCD52300.rdmRelacCodRece");
    net.Host = WebURL();
    net.Port = WebPort();
    CheckResultServ(net.appServer().call(QStringLiteral("GetRelacPorImp")), true, 0);
    say(QStringLiteral("call ok"));
}
