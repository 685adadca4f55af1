#include "busyindicator.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QGuiApplication>

BusyIndicator::BusyIndicator(QWidget *over, int kind, const QString &caption)
    : QWidget(over, over ? Qt::Widget : Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_over(over), m_kind(kind), m_caption(caption)
{
    setObjectName(QStringLiteral("BusyIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground, !over);
    setFocusPolicy(Qt::NoFocus);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        ++m_step;
        update();
    });
    m_timer.start(80);
    if (over)
        over->installEventFilter(this);
    follow();
    show();
    raise();
}

void BusyIndicator::setCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void BusyIndicator::follow()
{
    if (m_over) {
        setGeometry(m_over->rect());
        return;
    }
    // Nothing to cover: a small panel in the middle of the screen.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect(0, 0, 800, 600);
    resize(320, 140);
    move(screen.center() - rect().center());
}

bool BusyIndicator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_over && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        follow();
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_over)
        p.fillRect(rect(), QColor(0, 0, 0, 60));

    const QFontMetrics fm(font());
    const int panelWidth = qMax(220, fm.horizontalAdvance(m_caption) + 48);
    const int panelHeight = m_caption.isEmpty() ? 90 : 120;
    const QRect panel(rect().center().x() - panelWidth / 2, rect().center().y() - panelHeight / 2, panelWidth, panelHeight);
    QPainterPath frame;
    frame.addRoundedRect(panel, 8, 8);
    p.fillPath(frame, palette().window());
    p.setPen(QPen(palette().mid().color(), 1));
    p.drawPath(frame);

    const QColor mark = palette().highlight().color();
    const QPoint centre(panel.center().x(), panel.top() + 45);
    if (m_kind == 1) {
        const QRect track(panel.left() + 24, centre.y() - 5, panel.width() - 48, 10);
        p.fillRect(track, palette().midlight());
        const int span = track.width() / 4;
        const int x = track.left() + (m_step * 8) % (track.width() + span) - span;
        p.fillRect(QRect(x, track.top(), span, track.height()).intersected(track), mark);
    } else {
        for (int i = 0; i < 12; ++i) {
            QColor dot = mark;
            dot.setAlphaF(0.15 + 0.85 * ((i + m_step) % 12) / 11.0);
            p.save();
            p.translate(centre);
            p.rotate(i * 30.0);
            p.setPen(Qt::NoPen);
            p.setBrush(dot);
            p.drawRoundedRect(QRectF(-2, -20, 4, 9), 2, 2);
            p.restore();
        }
    }
    if (!m_caption.isEmpty()) {
        p.setPen(palette().windowText().color());
        p.drawText(QRect(panel.left() + 12, panel.top() + 76, panel.width() - 24, 32), Qt::AlignCenter, m_caption);
    }
}
