#pragma once
// The multiple-choice list: a check box per row of a data set, preselected from a
// participant list string ("_A_B_": each key of keyField between underscores; "_" and ""
// preselect nothing). Space in the table or a click on the box toggles a row; "Marcar todos" and "Desmarcar todos"
// act on the rows the filter shows. selection() is the checked keys in row order as a list
// string, "" when none is checked.

#include "rowpickerdialog.h"

class ListDialog : public RowPickerDialog {
    Q_OBJECT
public:
    ListDialog(const ClientDataSet &dataSet, const QString &keyField, const QString &title,
               const QString &selection, QWidget *parent = nullptr);

    QString selection() const;

    static QStringList keysOf(const QString &selection);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void checkShown(bool checked);
    void countChecked();
    QString m_keyField;
    class QLabel *m_count = nullptr;
};
