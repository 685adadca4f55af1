// rcd-host: the MDI host application of the back office's modules.

#include "host/hostfunctions.h"
#include "host/hostsettings.h"
#include "host/layoutstore.h"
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
    LayoutStore::instance().open();
    MainWindow window;
    window.loadCatalog(settings.modulesDir());
    window.show();
    if (!commandLine->moduleToOpen().isEmpty())
        window.openModule(commandLine->moduleToOpen());
    return app.exec();
}
