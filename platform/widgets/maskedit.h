#pragma once
// A line edit with an edit mask in the stored "mask;keep-literals;blank" form (see
// editmask.h): '9' an optional digit, '0' a required digit, and so on. The mask's positions
// are fixed, as the user sees them; blank positions show the mask's blank character.
//
// text() is the stored value: the characters typed into the mask's positions (literals
// only when the mask keeps them), a blank position as a space, trailing blanks dropped.
// setText() takes a stored value. Without a mask it is a plain QLineEdit. textChanged and
// editingFinished are QLineEdit's; editingFinished is not emitted while a required
// position is empty.

#include "dataset/editmask.h"

#include <QLineEdit>
#include <QVector>

class MaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit MaskEdit(QWidget *parent = nullptr);

    void setEditMask(const QString &mask);

    QString text() const;
    void setText(const QString &value);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The first slot after the last filled one; -1 when every slot is filled.
    int firstFreeSlot() const;
    void pullCaretOutOfBlank();

    struct Position {
        QChar ch;
        bool slot;
    };

    QString m_mask;
    EditMask m_parsed;
    QVector<Position> m_positions;
};
