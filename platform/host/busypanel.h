#pragma once
// The busy indicator's panel: the animated mark (kind 0 spins, kind 1 slides a bar) and the
// caption of the work under way, in a small window of its own that stays above the windows
// of the application (the dialogs and the message boxes shown during the work included), so
// that the caption is seen whatever else is open. It takes neither focus nor input.
//
// It sits centred across the top of the window it belongs to (the screen's centre without
// one), clear of the dialogs and boxes that open centred over that window, and follows the
// window when it moves or is resized.

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;

class BusyPanel : public QWidget {
    Q_OBJECT
public:
    BusyPanel(QWidget *window, int kind, const QString &caption);

    void setCaption(const QString &caption);
    QString caption() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_window;
    int m_kind;
    QLabel *m_caption;
    QTimer m_timer;
    int m_step = 0;
};
