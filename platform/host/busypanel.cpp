/*
 * Shows a small floating panel with an animated mark and an optional caption, near the top of a
 * window or in the middle of the screen when there is none. A timer advances a step counter and
 * asks for a repaint, and paintEvent derives the whole picture from that counter. Changing the
 * caption or moving the window goes through place, which sets size and position together. An
 * application-wide event filter brings the panel back above windows shown later.
 */
#include "host/busypanel.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace {
const int MarkSize = 44;
const int TopMargin = 40; // below the window's title and menu bars
} // namespace

BusyPanel::BusyPanel(QWidget *window, int kind, const QString &caption)
    // A tool tip's kind of window: above the others, never activated, so the dialog being
    // worked in keeps the focus while the panel comes and goes. The window it belongs to is
    // its transient parent, which some window systems need to show such a window at all.
    : QWidget(window, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                           | Qt::WindowTransparentForInput),
      m_window(window), m_kind(kind), m_caption(new QLabel(this))
{
    setObjectName(QStringLiteral("BusyPanel"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    m_caption->setObjectName(QStringLiteral("BusyCaption"));
    m_caption->setTextFormat(Qt::PlainText);
    auto *layout = new QHBoxLayout(this);
    // The left margin keeps the caption clear of the mark, which paintEvent draws at 10 and which
    // is 44 wide: 60 leaves a gap of 6.
    layout->setContentsMargins(MarkSize + 16, 10, 18, 10);
    layout->addWidget(m_caption);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        ++m_step;
        update();
    });
    m_timer.start(80);
    if (window)
        window->installEventFilter(this);
    // A box opened during the work is a newer window; the panel goes back above it.
    qApp->installEventFilter(this);
    // Comes before show, because it also sizes and positions the panel, which would otherwise
    // appear elsewhere first.
    setCaption(caption);
    show();
    raise();
}

void BusyPanel::setCaption(const QString &caption)
{
    m_caption->setText(caption);
    m_caption->setVisible(!caption.isEmpty());
    place();
}

QString BusyPanel::caption() const { return m_caption->text(); }

void BusyPanel::place()
{
    const QFontMetrics fm(m_caption->font());
    // The 34 is the layout's side margins less the mark: 16 + 18. A caption 100 pixels wide needs
    // 178 and gets the minimum of 220; one of 200 gets 278.
    const int width = caption().isEmpty() ? MarkSize + 32 : qMax(220, MarkSize + 34 + fm.horizontalAdvance(caption()));
    resize(width, MarkSize + 20);
    if (m_window) {
        // The frame geometry is in screen coordinates, as move expects for a window of its own.
        const QRect area = m_window->frameGeometry();
        move(area.center().x() - width / 2, area.top() + TopMargin);
        return;
    }
    const QScreen *screen = QApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    move(area.center() - rect().center());
}

bool BusyPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The application filter sees the events of every object, so the widget check must come before
    // the cast. The panel's own Show is left out, and events are passed on, not consumed.
    if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        place();
    else if (event->type() == QEvent::Show && watched != this && watched->isWidgetType()
             && static_cast<QWidget *>(watched)->isWindow())
        raise();
    return QWidget::eventFilter(watched, event);
}

void BusyPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    // The half-pixel inset puts the one-pixel outline on pixel centres, so it is drawn sharp. The
    // window background is translucent, so the panel has to fill its own shape.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(frame, palette().window());
    p.setPen(QPen(palette().mid().color(), 1));
    p.drawPath(frame);

    const QColor mark = palette().highlight().color();
    const QRect markArea(10, 10, MarkSize, MarkSize);
    if (m_kind == 1) {
        const QRect track(markArea.left(), markArea.center().y() - 4, markArea.width(), 8);
        p.fillRect(track, palette().midlight());
        const int span = track.width() / 3;
        // The bar starts one span left of the track and leaves at the right, clipped to the track.
        // With a track of 44 the span is 14, and the offset runs from -14 up to 42 before it
        // wraps.
        const int x = track.left() + (m_step * 4) % (track.width() + span) - span;
        p.fillRect(QRect(x, track.top(), span, track.height()).intersected(track), mark);
        return;
    }
    for (int i = 0; i < 12; ++i) {
        QColor dot = mark;
        // Opacity goes from 0.15 to 1.0 over the twelve strokes. Each step shifts it by one
        // stroke, so at 80 ms a step a full turn takes 960 ms.
        dot.setAlphaF(0.15 + 0.85 * ((i + m_step) % 12) / 11.0);
        // Saved and restored for each stroke, or the shifts and rotations would add up.
        p.save();
        p.translate(markArea.center());
        p.rotate(i * 30.0);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawRoundedRect(QRectF(-2, -18, 4, 8), 2, 2);
        p.restore();
    }
}
