#include "host/historydialog.h"

#include "host/hostfunctions.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

HistoryDialog::HistoryDialog(RecordHistory history, const HistoryPage &first, QWidget *parent)
    : QDialog(parent),
      m_history(std::move(history)),
      m_table(new QTableWidget(0, int(historyColumns().size()))),
      m_empty(new QLabel(noHistoryText())),
      m_older(new QPushButton(olderHistoryCaption()))
{
    setObjectName(QStringLiteral("HistoryDialog"));
    setWindowTitle(m_history.title);
    setModal(true);

    m_table->setObjectName(QStringLiteral("rows"));
    m_table->setHorizontalHeaderLabels(historyColumns());
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_empty->setObjectName(QStringLiteral("empty"));
    m_empty->setAlignment(Qt::AlignCenter);

    auto *buttons = new QDialogButtonBox;
    m_older->setObjectName(QStringLiteral("older"));
    m_older->setAutoDefault(false);
    buttons->addButton(m_older, QDialogButtonBox::ActionRole);
    QPushButton *close = buttons->addButton(QStringLiteral("&Fechar"), QDialogButtonBox::RejectRole);
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_older, &QPushButton::clicked, this, [this] { runGuarded([this] { readOlder(); }); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_empty);
    layout->addWidget(m_table, 1);
    layout->addWidget(buttons);

    add(first);
    m_table->resizeColumnsToContents();
    resize(qMin(1000, qMax(640, m_table->horizontalHeader()->length() + 40)), 460);
}

void HistoryDialog::add(const HistoryPage &page)
{
    ++m_pagesRead;
    int row = m_table->rowCount();
    m_table->setRowCount(row + int(page.entries.size()));
    for (const HistoryEntry &entry : page.entries) {
        const QStringList cells = historyCells(entry);
        for (int column = 0; column < cells.size(); ++column)
            m_table->setItem(row, column, new QTableWidgetItem(cells[column]));
        ++row;
    }
    const bool none = m_table->rowCount() == 0;
    m_empty->setVisible(none);
    m_table->setVisible(!none);
    m_older->setEnabled(page.more);
}

void HistoryDialog::readOlder()
{
    const int firstNew = m_table->rowCount();
    add(m_history.page(m_pagesRead + 1));
    if (firstNew < m_table->rowCount())
        m_table->scrollToItem(m_table->item(firstNew, 0));
}
