/*
 * Dims a widget with a translucent child laid over it and owns the separate panel that shows the
 * caption. An event filter on the covered widget keeps the overlay at its size and on top.
 */
#include "host/busyindicator.h"

#include "host/busypanel.h"

#include <QEvent>
#include <QPainter>

BusyIndicator::BusyIndicator(QWidget *over, int kind, const QString &caption)
    : QWidget(over), m_over(over), m_kind(kind), m_panel(new BusyPanel(over ? over->window() : nullptr, kind, caption))
{
    setObjectName(QStringLiteral("BusyIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    if (!over)
        return;
    over->installEventFilter(this);
    setGeometry(over->rect());
    show();
    raise();
}

// The panel's parent is the covered window, not the indicator, so it must be deleted here. If that
// window went first, the QPointer is already null and the delete does nothing.
BusyIndicator::~BusyIndicator() { delete m_panel; }

void BusyIndicator::setCaption(const QString &caption) { m_panel->setCaption(caption); }

QString BusyIndicator::caption() const { return m_panel ? m_panel->caption() : QString(); }

bool BusyIndicator::eventFilter(QObject *watched, QEvent *event)
{
    // A child added later would be stacked above the overlay, hence the raise.
    if (watched == m_over && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        setGeometry(m_over->rect());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 60));
}
