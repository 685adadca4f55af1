/*
 * Makes the application the translator's parent so that it lives while installed; the application
 * object must therefore exist first, and a failed load deletes the translator at once.
 */
#include "hostapp/qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QtDebug>

bool installQtTranslation()
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_pt_BR"), folder)) {
        qWarning("rcd-host: qtbase_pt_BR not found in %s; Qt's own texts stay in English", qPrintable(folder));
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}
