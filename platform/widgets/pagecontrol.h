#pragma once
// The page control of the screens: tabs over pages.
//
// onChange runs (through EventGuard) only when the user changes the tab, with the mouse or
// the keyboard; SetActivePage and the other programmatic changes run nothing, because the
// screens follow a programmatic switch with their own explicit handling.
//
// The screens ask for multi-line tabs. Qt's tab bar cannot wrap into rows, so all tabs are
// kept in one row at their full width: captions are never elided and the bar never scrolls,
// which keeps every caption readable and clickable, as a wrapped row would.

#include <QTabWidget>
#include <functional>

class TCustomPageControl98 : public QTabWidget {
    Q_OBJECT
public:
    explicit TCustomPageControl98(QWidget *parent = nullptr);

    void SetActivePage(QWidget *page);
    QWidget *ActivePage() const;

    std::function<void()> onChange;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class PageTabBar;
    void userChange(const std::function<void()> &change);
    bool m_userChanging = false;
};
