#pragma once
// The busy indicator: a translucent overlay that dims the window it covers, kept the size of
// that window, and its BusyPanel with the animated mark and the caption, which stays above
// the dialogs and message boxes that open meanwhile. Kind 0 spins, kind 1 slides a bar. It
// takes no input of its own; server calls wait in a loop that excludes user input, so the
// indicator only needs to paint. Without a window to cover there is only the panel.

#include <QPointer>
#include <QWidget>

#include "host/busypanel.h"

class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    BusyIndicator(QWidget *over, int kind, const QString &caption);
    ~BusyIndicator() override;

    void setCaption(const QString &caption);
    QString caption() const;
    int kind() const { return m_kind; }
    QWidget *covered() const { return m_over; }
    BusyPanel *panel() const { return m_panel; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_over;
    int m_kind;
    QPointer<BusyPanel> m_panel;
};
