/*
 * Computes one scale factor at construction and applies it to single sizes or a whole widget tree.
 */
#include "widgets/storedwidths.h"

#include <QFontMetricsF>
#include <QWidget>
#include <cmath>

StoredWidths::StoredWidths(const QFont &runningFont, double drawnForCharWidth)
    : m_ratio(drawnForCharWidth > 0 ? qMax(1.0, QFontMetricsF(runningFont).averageCharWidth() / drawnForCharWidth) : 1.0)
{
}

int StoredWidths::width(int stored) const
{
    // Rounds up so a fraction never cuts text: at ratio 1.25, 50 becomes 63.
    return stored > 0 ? int(std::ceil(stored * m_ratio)) : stored;
}

QSize StoredWidths::size(QSize stored) const
{
    return {width(stored.width()), width(stored.height())};
}

void StoredWidths::scaleFixedSizes(QWidget &root) const
{
    for (QWidget *widget : root.findChildren<QWidget *>()) {
        const QSize minimum = widget->minimumSize();
        const QSize maximum = widget->maximumSize();
        // QWIDGETSIZE_MAX means no maximum, so it stays unscaled. A second pass over the same root
        // would scale again.
        const auto scaledMax = [this](int value) { return value >= QWIDGETSIZE_MAX ? value : width(value); };
        widget->setMinimumSize(size(minimum));
        widget->setMaximumSize(scaledMax(maximum.width()), scaledMax(maximum.height()));
    }
}
