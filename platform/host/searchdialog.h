#pragma once
// The single-choice search: the rows of a data set's visible fields, a filter, Enter or a
// double click confirms the current row, Esc cancels. It opens on the data set's current
// row. chosenRow() is the confirmed view row; the caller moves the data set there.

#include "host/rowpickerdialog.h"

class SearchDialog : public RowPickerDialog {
    Q_OBJECT
public:
    SearchDialog(const ClientDataSet &dataSet, const QString &caption, QWidget *parent = nullptr);

    int chosenRow() const { return m_chosen; }

private:
    void confirm();
    int m_chosen = -1;
};
