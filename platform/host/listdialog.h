#pragma once
// The multiple-choice list: a check box per row of a data set, preselected from a
// participant list string ("_A_B_": the rows whose key of keyField is one of the list's
// codes; "_" and "" preselect nothing). Space in the table or a click on the box toggles a
// row; "Marcar todos" and "Desmarcar todos" act on the rows the filter shows. chosenKeys()
// is the checked rows' keys in row order.

#include "host/rowpickerdialog.h"

class ListDialog : public RowPickerDialog {
    Q_OBJECT
public:
    ListDialog(const ClientDataSet &dataSet, const QString &keyField, const QString &title,
               const QString &selection, QWidget *parent = nullptr);

    QStringList chosenKeys() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void checkShown(bool checked);
    void countChecked();
    QString m_keyField;
    class QLabel *m_count = nullptr;
};
