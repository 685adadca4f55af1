#pragma once
// The small search button placed beside a code field; the screen sets its hint with
// setToolTip. The magnifier comes from the icon theme, or is drawn when the theme has none.

#include <QToolButton>

class TBtnPesquisa : public QToolButton {
    Q_OBJECT
public:
    explicit TBtnPesquisa(QWidget *parent = nullptr);
};
