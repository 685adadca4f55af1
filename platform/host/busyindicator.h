#pragma once
// The busy indicator: a translucent overlay over a window with an animated mark and an
// optional caption, kept the size of the window it covers. Kind 0 spins, kind 1 slides a
// bar. It takes no input of its own; server calls wait in a loop that excludes user input,
// so the overlay only needs to paint.

#include <QPointer>
#include <QTimer>
#include <QWidget>

class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    BusyIndicator(QWidget *over, int kind, const QString &caption);

    void setCaption(const QString &caption);
    QString caption() const { return m_caption; }
    int kind() const { return m_kind; }
    QWidget *covered() const { return m_over; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    QPointer<QWidget> m_over;
    int m_kind;
    QString m_caption;
    QTimer m_timer;
    int m_step = 0;
};
