/*
 * Page names live only in each widget's objectName, so lookups scan the stack in index order and a
 * page renamed elsewhere is found under its new name.
 */
#include "widgets/notebook.h"

TNotebook::TNotebook(QWidget *parent) : QStackedWidget(parent) {}

int TNotebook::addPage(const QString &name, QWidget *page)
{
    page->setObjectName(name);
    return addWidget(page);
}

QWidget *TNotebook::page(const QString &name) const
{
    // The first match wins: of two pages with the same name, only the one at the lower index is
    // reachable.
    for (int i = 0; i < count(); ++i) {
        if (widget(i)->objectName() == name)
            return widget(i);
    }
    return nullptr;
}

QStringList TNotebook::pageNames() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i)
        names << widget(i)->objectName();
    return names;
}

bool TNotebook::setActivePage(const QString &name)
{
    QWidget *target = page(name);
    if (!target)
        return false;
    setCurrentWidget(target);
    return true;
}

QString TNotebook::activePage() const
{
    return currentWidget() ? currentWidget()->objectName() : QString();
}
