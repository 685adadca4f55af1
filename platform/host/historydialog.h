#pragma once
// The Histórico dialog: a record's changes newest first in a read-only table, one row per
// change with the cells of historycells (recordhistory.h), or the line "Nenhuma alteração
// registrada." when it has none. While the last page read was whole, "Anteriores" reads the
// next one and adds its rows below; a page that cannot be read is reported through the event
// boundary and the rows already shown stay. Esc or "Fechar" close it.

#include "host/recordhistory.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

class HistoryDialog : public QDialog {
    Q_OBJECT
public:
    HistoryDialog(RecordHistory history, const HistoryPage &first, QWidget *parent);

    QTableWidget *table() const { return m_table; }
    QPushButton *olderButton() const { return m_older; }

private:
    void add(const HistoryPage &page);
    void readOlder();

    RecordHistory m_history;
    int m_pagesRead = 0;
    QTableWidget *m_table;
    QLabel *m_empty;
    QPushButton *m_older;
};
