#pragma once
// Pixel sizes kept with the stored screen definitions (grid columns, edit widths, dialog
// client areas) were laid out for a font whose average character was drawnForCharWidth
// pixels wide. On a platform whose font is wider, or at a higher resolution, those sizes
// cut texts. StoredWidths scales them by the ratio of the running font's average character
// width to the one they were drawn for; it never shrinks them below what was stored.

#include <QSize>

class QFont;
class QWidget;

class StoredWidths {
public:
    StoredWidths(const QFont &runningFont, double drawnForCharWidth);

    // A stored width; zero or less (no width stored) stays as it is.
    int width(int stored) const;
    QSize size(QSize stored) const;
    // The fixed widths and heights a stored layout gave the widgets inside root (minimum and
    // maximum sizes, as a .ui file sets them).
    void scaleFixedSizes(QWidget &root) const;

private:
    double m_ratio;
};
