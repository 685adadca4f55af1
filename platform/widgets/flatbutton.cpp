/*
 * Both constructors share one flat, icon-only setup, since the one taking an icon delegates to the
 * other.
 */
#include "widgets/flatbutton.h"

TButtonFlat::TButtonFlat(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(20, 20));
}

TButtonFlat::TButtonFlat(const QIcon &icon, const QString &hint, QWidget *parent) : TButtonFlat(parent)
{
    setIcon(icon);
    setToolTip(hint);
}
