#pragma once
// What the search dialog and the list dialog share: a filter box over a table of a data
// set's rows (RowsModel), OK and Cancel. The filter keeps the rows where any shown column
// contains the typed text, whatever its accents, case, blanks and punctuation (searchfold.h);
// the arrow and page keys typed in the filter box
// move through the table, so the user can filter and pick without the mouse. Enter
// confirms (the OK button is the default), Esc cancels.

#include <QDialog>

class ClientDataSet;
class QDialogButtonBox;
class QLineEdit;
class FoldedFilterProxy;
class QTableView;
class QVBoxLayout;
class RowsModel;

class RowPickerDialog : public QDialog {
    Q_OBJECT
public:
    QTableView *view() const { return m_view; }
    RowsModel *rows() const { return m_rows; }

protected:
    RowPickerDialog(const ClientDataSet &dataSet, bool checks, const QString &title, QWidget *parent);

    // The data-set row (view row) of the table's current row; -1 when none.
    int currentRow() const;
    void makeCurrent(int row);
    // The rows the filter lets through, in table order.
    QVector<int> shownRows() const;

    QVBoxLayout *m_layout;
    QDialogButtonBox *m_buttons;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void filterChanged(const QString &text);

    RowsModel *m_rows;
    FoldedFilterProxy *m_proxy;
    QLineEdit *m_filter;
    QTableView *m_view;
};
