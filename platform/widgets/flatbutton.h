#pragma once
// A flat tool-bar button: raised only under the mouse, an icon (Qt shows the text when there
// is none) and a hint in its tooltip.

#include <QToolButton>

class TButtonFlat : public QToolButton {
    Q_OBJECT
public:
    explicit TButtonFlat(QWidget *parent = nullptr);
    TButtonFlat(const QIcon &icon, const QString &hint, QWidget *parent = nullptr);
};
