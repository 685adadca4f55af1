#pragma once
// How a DBGrid draws its cells and which editor a cell gets. Internal to the grid.

#include <QLineEdit>
#include <QStyledItemDelegate>

class DBGrid;
class QToolButton;

// The text editor of a cell, with the "..." edit button inside it when the column has one.
class CellLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CellLineEdit(QWidget *parent = nullptr);
    void setEditButtonVisible(bool visible);
    QToolButton *editButton() const { return m_button; }

Q_SIGNALS:
    void editButtonClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QToolButton *m_button;
};

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(DBGrid &grid);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    // The grid writes the field itself, so a refusal can keep the editor open.
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static QString editorText(const QWidget *editor);
    // The caret in an editor's text; -1 for none.
    static int editorCursor(const QWidget *editor);
    // Puts text and caret back into an editor opened anew on the same cell.
    static void restoreEditor(QWidget *editor, const QString &text, int cursor);
    static void setEditButtonVisible(QWidget *editor, bool visible);
    // The button area at the right of a cell.
    static QRect buttonRect(const QRect &cell);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    DBGrid &m_grid;
};
