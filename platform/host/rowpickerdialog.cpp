#include "host/rowpickerdialog.h"

#include "host/rowsmodel.h"
#include "widgets/foldedfilterproxy.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

RowPickerDialog::RowPickerDialog(const ClientDataSet &dataSet, bool checks, const QString &title, QWidget *parent)
    : QDialog(parent),
      m_layout(new QVBoxLayout(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel)),
      m_rows(new RowsModel(dataSet, checks, this)),
      m_proxy(new FoldedFilterProxy(this)),
      m_filter(new QLineEdit),
      m_view(new QTableView)
{
    setWindowTitle(title);
    setModal(true);
    m_proxy->setSourceModel(m_rows);

    auto *filterRow = new QHBoxLayout;
    auto *filterLabel = new QLabel(QStringLiteral("&Filtrar:"));
    filterLabel->setBuddy(m_filter);
    m_filter->setObjectName(QStringLiteral("filter"));
    m_filter->setPlaceholderText(QStringLiteral("Digite parte de qualquer coluna"));
    m_filter->setClearButtonEnabled(true);
    m_filter->installEventFilter(this);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(m_filter, 1);

    m_view->setObjectName(QStringLiteral("rows"));
    m_view->setModel(m_proxy);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAlternatingRowColors(true);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 8);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->resizeColumnsToContents();
    for (int c = 0; c < m_proxy->columnCount(); ++c)
        m_view->setColumnWidth(c, qBound(60, m_view->columnWidth(c) + 16, 320));

    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    m_buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_filter, &QLineEdit::textChanged, this, &RowPickerDialog::filterChanged);

    m_layout->addLayout(filterRow);
    m_layout->addWidget(m_view, 1);
    m_layout->addWidget(m_buttons);
    resize(qMin(900, qMax(520, m_view->horizontalHeader()->length() + 40)), 440);
    m_filter->setFocus();
}

int RowPickerDialog::currentRow() const
{
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? m_proxy->mapToSource(current).row() : -1;
}

void RowPickerDialog::makeCurrent(int row)
{
    const QModelIndex index = m_proxy->mapFromSource(m_rows->index(row, 0));
    if (!index.isValid())
        return;
    m_view->setCurrentIndex(index);
    m_view->selectRow(index.row());
    m_view->scrollTo(index);
}

QVector<int> RowPickerDialog::shownRows() const
{
    QVector<int> rows;
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        rows.append(m_proxy->mapToSource(m_proxy->index(r, 0)).row());
    return rows;
}

void RowPickerDialog::filterChanged(const QString &text)
{
    m_proxy->setFilterText(text);
    if (!m_view->currentIndex().isValid() && m_proxy->rowCount() > 0)
        makeCurrent(m_proxy->mapToSource(m_proxy->index(0, 0)).row());
}

bool RowPickerDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            if (!m_view->currentIndex().isValid() && m_proxy->rowCount() > 0)
                makeCurrent(m_proxy->mapToSource(m_proxy->index(0, 0)).row());
            else
                QApplication::sendEvent(m_view, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
