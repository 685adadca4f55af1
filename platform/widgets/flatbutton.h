#pragma once
// A flat tool-bar button: raised only under the mouse, an icon (or its text when it has
// none) and a hint set with setToolTip.

#include <QToolButton>

class TButtonFlat : public QToolButton {
    Q_OBJECT
public:
    explicit TButtonFlat(QWidget *parent = nullptr);
    TButtonFlat(const QIcon &icon, const QString &hint, QWidget *parent = nullptr);
};
