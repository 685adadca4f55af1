#include "griddelegate.h"

#include "dbgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

CellLineEdit::CellLineEdit(QWidget *parent) : QLineEdit(parent), m_button(new QToolButton(this))
{
    m_button->setText(QStringLiteral("..."));
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::ArrowCursor);
    m_button->hide();
    connect(m_button, &QToolButton::clicked, this, &CellLineEdit::editButtonClicked);
}

void CellLineEdit::setEditButtonVisible(bool visible)
{
    m_button->setVisible(visible);
    setTextMargins(0, 0, visible ? GridDelegate::buttonRect(rect()).width() : 0, 0);
}

void CellLineEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    m_button->setGeometry(GridDelegate::buttonRect(rect()));
    if (m_button->isVisibleTo(this))
        setTextMargins(0, 0, m_button->width(), 0);
}

GridDelegate::GridDelegate(DBGrid &grid) : QStyledItemDelegate(&grid), m_grid(grid) {}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const GridColumn &column = m_grid.column(index.column());
    const Field *field = column.field();
    const bool sized = field && field->dataType() == FieldType::String && field->size() > 0;
    QWidget *editor = nullptr;
    if (column.buttonStyle() == ButtonStyle::Auto && !column.pickList().isEmpty()) {
        auto *combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr); // what is typed stays what is typed
        combo->setFrame(false);
        combo->addItems(column.pickList());
        if (sized)
            combo->lineEdit()->setMaxLength(field->size());
        connect(combo->lineEdit(), &QLineEdit::textEdited, &m_grid, [this] { m_grid.editorTextChanged(); });
        connect(combo, &QComboBox::activated, &m_grid, [this] { m_grid.editorTextChanged(); });
        editor = combo;
    } else {
        auto *line = new CellLineEdit(parent);
        line->setFrame(false);
        if (sized)
            line->setMaxLength(field->size());
        line->setEditButtonVisible(column.buttonStyle() == ButtonStyle::Ellipsis);
        connect(line, &QLineEdit::textEdited, &m_grid, [this] { m_grid.editorTextChanged(); });
        connect(line, &CellLineEdit::editButtonClicked, &m_grid, [this] { m_grid.pressEditButton(); });
        editor = line;
    }
    m_grid.editorCreated(editor);
    return editor;
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // While the grid writes the editor's text, the field's echo must not overwrite it: a
    // refused write puts the old value back, and the user's text has to stay.
    if (m_grid.isWritingEditor())
        return;
    const QString text = index.data(Qt::EditRole).toString();
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        combo->setEditText(text);
        combo->lineEdit()->selectAll();
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setText(text);
        line->selectAll();
    }
}

void GridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

QString GridDelegate::editorText(const QWidget *editor)
{
    if (auto *combo = qobject_cast<const QComboBox *>(editor))
        return combo->currentText();
    if (auto *line = qobject_cast<const QLineEdit *>(editor))
        return line->text();
    return {};
}

namespace {
QLineEdit *lineOf(const QWidget *editor)
{
    if (auto *combo = qobject_cast<const QComboBox *>(editor))
        return combo->lineEdit();
    return qobject_cast<QLineEdit *>(const_cast<QWidget *>(editor));
}
} // namespace

int GridDelegate::editorCursor(const QWidget *editor)
{
    const QLineEdit *line = lineOf(editor);
    return line ? line->cursorPosition() : -1;
}

void GridDelegate::restoreEditor(QWidget *editor, const QString &text, int cursor)
{
    QLineEdit *line = lineOf(editor);
    if (!line)
        return;
    line->setText(text);
    line->setCursorPosition(cursor);
}

void GridDelegate::setEditButtonVisible(QWidget *editor, bool visible)
{
    if (auto *line = qobject_cast<CellLineEdit *>(editor))
        line->setEditButtonVisible(visible);
}

QRect GridDelegate::buttonRect(const QRect &cell)
{
    const int width = qMin(cell.height(), 20);
    return QRect(cell.right() - width + 1, cell.top(), width, cell.height());
}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const GridOptions options = m_grid.options();
    const bool focused = m_grid.hasFocus() || m_grid.isAncestorOf(QApplication::focusWidget());
    if (!focused && !(options & GridOption::AlwaysShowSelection))
        opt.state &= ~QStyle::State_Selected;
    // Only the cell with the keyboard is selected; a selected cell needs no frame inside it.
    // The frame of an unselected one is the grid's, drawn over the screen's own drawing.
    const bool focusFrame = (opt.state & QStyle::State_HasFocus) && !(opt.state & QStyle::State_Selected);
    opt.state &= ~QStyle::State_HasFocus;
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QColor lineColor = QColor::fromRgba(
        static_cast<QRgb>(style->styleHint(QStyle::SH_Table_GridLineColor, &opt, widget)));
    painter->save();
    painter->setPen(lineColor);
    if (options & GridOption::ColLines)
        painter->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
    if (options & GridOption::RowLines)
        painter->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
    painter->restore();

    m_grid.drawCellExtras(*painter, opt, index, focusFrame);
}

bool GridDelegate::eventFilter(QObject *object, QEvent *event)
{
    // The grid decides what keys do in an editor and when an editor is written; focus
    // changes are followed by the grid itself.
    auto *editor = qobject_cast<QWidget *>(object);
    if (editor && event->type() == QEvent::KeyPress)
        return m_grid.editorKeyPress(editor, static_cast<QKeyEvent *>(event));
    return false;
}
