#include "host/searchdialog.h"

#include "dataset/clientdataset.h"

#include <QDialogButtonBox>
#include <QTableView>

SearchDialog::SearchDialog(const ClientDataSet &dataSet, const QString &caption, QWidget *parent)
    : RowPickerDialog(dataSet, false, caption, parent)
{
    setObjectName(QStringLiteral("SearchDialog"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &SearchDialog::confirm);
    connect(view(), &QTableView::doubleClicked, this, &SearchDialog::confirm);
    makeCurrent(qMax(0, dataSet.currentViewRow()));
}

void SearchDialog::confirm()
{
    // With the filter hiding every row there is nothing to confirm; the dialog stays open.
    m_chosen = currentRow();
    if (m_chosen >= 0)
        accept();
}
