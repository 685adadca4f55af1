#include "host/createform.h"

#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

void adoptScreen(QWidget *screen, QObject *owner)
{
    // A widget cannot be the child of a plain QObject, so the owner's end is followed
    // instead; the application as owner is the life of the process.
    if (!owner || owner == QCoreApplication::instance())
        return;
    QObject::connect(owner, &QObject::destroyed, screen, [screen = QPointer<QWidget>(screen)] {
        if (!screen)
            return;
        if (auto *sub = qobject_cast<QMdiSubWindow *>(screen->parentWidget()))
            delete sub;
        else
            delete screen;
    });
}
