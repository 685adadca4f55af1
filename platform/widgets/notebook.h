#pragma once
// A stack of pages of which one shows; pages are known by name (their objectName), so a
// page laid out in a .ui file is found as it was named there.

#include <QStackedWidget>

class TNotebook : public QStackedWidget {
    Q_OBJECT
public:
    explicit TNotebook(QWidget *parent = nullptr);

    // Adds page under name (it becomes the page's objectName); returns its index.
    int addPage(const QString &name, QWidget *page);
    QWidget *page(const QString &name) const; // null when none
    QStringList pageNames() const;

    // Shows the named page; an unknown name changes nothing and returns false.
    bool setActivePage(const QString &name);
    QString activePage() const; // "" when empty
};
