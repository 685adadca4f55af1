#pragma once
// The busy indicator for as long as a piece of work lasts: shown when the scope starts, hidden
// when it ends, however it ends, so no failure leaves it behind. A step of the work may take
// another caption (show) or hide it before the scope ends, to let a box be read (hide).

#include <QString>

class QWidget;

class BusyScope {
public:
    // ActiveShowAvi(window, kind, caption).
    BusyScope(QWidget *window, int kind, const QString &caption = {});
    ~BusyScope();
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

    // The indicator again over the same window, with caption: shown if hidden, the caption
    // changed if shown.
    void show(const QString &caption);
    // DeactiveShowAvi, unless this scope's indicator is hidden already.
    void hide();

private:
    QWidget *m_window;
    int m_kind;
    bool m_shown = true;
};
