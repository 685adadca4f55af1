/*
 * Prefers the installed folder when it exists and otherwise returns ../modules without checking
 * it: a program in /x/build/bin gets /x/build/modules.
 */
#include "hostapp/installlayout.h"

#include <QDir>
#include <QFileInfo>

namespace InstallLayout {

QString defaultModulesDir(const QString &applicationDir)
{
    const QDir programDir(applicationDir);
    const QString installed = QDir::cleanPath(programDir.absoluteFilePath(QStringLiteral(RCD_MODULES_FROM_BINDIR)));
    if (QFileInfo(installed).isDir())
        return installed;
    return QDir::cleanPath(programDir.absoluteFilePath(QStringLiteral("../modules")));
}

} // namespace InstallLayout
