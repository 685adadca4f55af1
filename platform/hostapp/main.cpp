// rcd-host: the MDI host application of the back office's modules.

#include "host/hostfunctions.h"
#include "host/hostsettings.h"
#include "host/layoutstore.h"
#include "host/netconnection.h"
#include "hostapp/hostcommandline.h"
#include "hostapp/mainwindow.h"
#include "hostapp/qttranslation.h"

#include <QApplication>
#include <optional>

namespace {

void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("rcd"));
    QCoreApplication::setApplicationName(QStringLiteral("rcd-host"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RCD_VERSION));
}

} // namespace

int main(int argc, char *argv[])
{
    // The command line is read before the window system is opened: help, version and a
    // refused option need no display.
    std::optional<HostCommandLine> commandLine;
    {
        QCoreApplication reading(argc, argv);
        nameApplication();
        commandLine.emplace(QCoreApplication::arguments());
    }

    QApplication app(argc, argv);
    nameApplication();
    QApplication::setApplicationDisplayName(QStringLiteral("Retaguarda Fiscal"));
    installQtTranslation();

    HostSettings &settings = HostSettings::instance();
    commandLine->apply(settings);

    installEventBoundary();
    // Declining the first login ends the host as a quit does: exit code 0, no box. Queued,
    // so that the event that asked unwinds first, and a request made before the event loop
    // runs is kept for it.
    setHostQuitAction([] { QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection); });
    LayoutStore::instance().open();
    MainWindow window;
    window.loadCatalog(settings.modulesDir());
    window.show();
    if (!commandLine->moduleToOpen().isEmpty())
        window.openModule(commandLine->moduleToOpen());
    const int code = hostQuitRequested() ? 0 : app.exec();
    // A session opened by a login ends with the host, at the server too, without holding
    // the exit up for long.
    TNetConnection leaving;
    leaving.Host = WebURL();
    leaving.Port = WebPort();
    leaving.endSession(2000);
    return code;
}
