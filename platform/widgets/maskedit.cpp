#include "widgets/maskedit.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// Slot characters of the stored masks and Qt's input-mask letter for each. The two systems
// disagree on digits: here '9' is optional and '0' required, in Qt the other way round.
QChar qtSlot(QChar slot)
{
    switch (slot.unicode()) {
    case '9': return QLatin1Char('0');
    case '0': return QLatin1Char('9');
    case 'L': return QLatin1Char('A');
    case 'l': return QLatin1Char('a');
    case 'A': return QLatin1Char('N');
    case 'a': return QLatin1Char('n');
    case 'C': return QLatin1Char('X');
    case 'c': return QLatin1Char('x');
    case '#': return QLatin1Char('#');
    default: return {};
    }
}

// Characters that mean something in a Qt input mask and so must be escaped as literals.
bool qtSpecial(QChar c)
{
    return QStringLiteral("AaNnXx90DdHhBb#><!\\;[]{}").contains(c);
}

} // namespace

MaskEdit::MaskEdit(QWidget *parent) : QLineEdit(parent) {}

void MaskEdit::setEditMask(const QString &mask)
{
    m_mask = mask;
    m_parsed = EditMask::parse(mask);
    m_positions.clear();
    QString qtMask;
    const QString &pattern = m_parsed.pattern;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        QChar c = pattern[i];
        const bool escaped = c == QLatin1Char('\\') && i + 1 < pattern.size();
        if (escaped)
            c = pattern[++i];
        const QChar slot = escaped ? QChar() : qtSlot(c);
        m_positions.push_back({c, !slot.isNull()});
        if (!slot.isNull())
            qtMask += slot;
        else
            qtMask += qtSpecial(c) ? QStringLiteral("\\") + c : QString(c);
    }
    if (qtMask.isEmpty()) {
        setInputMask({});
        return;
    }
    setInputMask(qtMask + QLatin1Char(';') + m_parsed.blank);
}

QString MaskEdit::text() const
{
    if (m_positions.isEmpty())
        return QLineEdit::text();
    const QString shown = displayText();
    QString value;
    for (qsizetype i = 0; i < m_positions.size() && i < shown.size(); ++i) {
        const Position &p = m_positions[i];
        if (p.slot)
            value += shown[i] == m_parsed.blank ? QLatin1Char(' ') : shown[i];
        else if (m_parsed.keepsLiterals)
            value += shown[i];
    }
    while (value.endsWith(QLatin1Char(' ')))
        value.chop(1);
    return value;
}

void MaskEdit::setText(const QString &value)
{
    if (m_positions.isEmpty()) {
        QLineEdit::setText(value);
        return;
    }
    // Lay the value into the positions ourselves, so a value stored without literals lands
    // in the slots and a blank inside it stays where it was.
    QLineEdit::setText(FormatMaskText(m_mask, value));
}

int MaskEdit::firstFreeSlot() const
{
    const QString shown = displayText();
    qsizetype free = 0;
    for (qsizetype i = 0; i < m_positions.size() && i < shown.size(); ++i) {
        if (m_positions[i].slot && shown[i] != m_parsed.blank)
            free = i + 1;
    }
    for (; free < m_positions.size(); ++free) {
        if (m_positions[free].slot)
            return int(free);
    }
    return -1;
}

void MaskEdit::pullCaretOutOfBlank()
{
    if (m_positions.isEmpty() || hasSelectedText())
        return;
    const int free = firstFreeSlot();
    if (free >= 0 && cursorPosition() > free)
        setCursorPosition(free);
}

void MaskEdit::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        pullCaretOutOfBlank();
}

void MaskEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    if (!typed.isEmpty() && typed.front().isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        pullCaretOutOfBlank();
    QLineEdit::keyPressEvent(event);
}
