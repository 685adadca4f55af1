/*
 * A fixed 22-pixel tool button with a 16-pixel search icon.
 */
#include "widgets/searchbutton.h"

#include <QPainter>
#include <QPixmap>

namespace {

QIcon drawnMagnifier()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40), 2));
    painter.drawEllipse(QRectF(2, 2, 8, 8));
    // The handle starts at the circle's lower right; with a 3-pixel round pen it ends near 15.5,
    // still inside the 16-pixel pixmap.
    painter.setPen(QPen(QColor(40, 40, 40), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(10, 10), QPointF(14, 14));
    return QIcon(pixmap);
}

} // namespace

TBtnPesquisa::TBtnPesquisa(QWidget *parent) : QToolButton(parent)
{
    setIcon(QIcon::fromTheme(QStringLiteral("edit-find"), drawnMagnifier()));
    setIconSize(QSize(16, 16));
    setFixedSize(22, 22);
    setAutoRaise(true);
}
