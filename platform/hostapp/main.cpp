// rcd-host: the MDI host application of the back office's modules.

#include "hostfunctions.h"
#include "hostsettings.h"
#include "installlayout.h"
#include "mainwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("rcd"));
    QApplication::setApplicationName(QStringLiteral("rcd-host"));
    QApplication::setApplicationDisplayName(QStringLiteral("Retaguarda Fiscal"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Aplicação hospedeira: carrega os pacotes de módulos e abre suas telas.\n"
        "Cada opção também pode ficar nas configurações do usuário (QSettings rcd/rcd-host,\n"
        "chaves server, db, tokenFile, modules, open, timeout em segundos); a linha de comando prevalece.\n"
        "Senhas nunca vão na linha de comando: a do banco vem de PGPASSWORD ou do arquivo de\n"
        "senhas do PostgreSQL, o token do servidor de um arquivo (--token-file)."));
    parser.addHelpOption();
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Servidor de aplicação (http://HOST:PORTA)."),
                                    QStringLiteral("URL"));
    const QCommandLineOption db(QStringLiteral("db"),
                                QStringLiteral("Banco compartilhado: sqlite:CAMINHO ou postgresql://USUARIO@HOST:PORTA/BANCO."),
                                QStringLiteral("URL"));
    const QCommandLineOption tokenFile(QStringLiteral("token-file"), QStringLiteral("Arquivo com o token do servidor."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption open(QStringLiteral("open"), QStringLiteral("Abre o módulo NAME ao iniciar."), QStringLiteral("NAME"));
    const QCommandLineOption modules(QStringLiteral("modules"),
                                     QStringLiteral("Pasta dos pacotes de módulos (padrão: a pasta instalada, lib/.../rcd52300/modules, ou ../modules ao lado do executável)."),
                                     QStringLiteral("DIR"));
    parser.addOptions({server, db, tokenFile, open, modules});
    parser.process(app);

    HostSettings &settings = HostSettings::instance();
    if (parser.isSet(server))
        settings.setServerUrl(parser.value(server));
    if (parser.isSet(db))
        settings.setDbUrl(parser.value(db));
    if (parser.isSet(tokenFile))
        settings.setTokenFile(parser.value(tokenFile));
    if (parser.isSet(modules))
        settings.setModulesDir(parser.value(modules));
    if (settings.modulesDir().isEmpty())
        settings.setModulesDir(InstallLayout::defaultModulesDir(QApplication::applicationDirPath()));
    const QString openAtStart =
        parser.isSet(open) ? parser.value(open) : QSettings().value(QStringLiteral("open")).toString();

    installEventBoundary();
    MainWindow window;
    window.loadCatalog(settings.modulesDir());
    window.show();
    if (!openAtStart.isEmpty())
        window.openModule(openAtStart);
    return app.exec();
}
