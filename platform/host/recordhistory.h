#pragma once
// The history of a record as the Histórico command shows it: who changed it, when, and from
// what to what, newest first, read page by page from the server by the screen that keeps it.
//
// The real dialog (historydialog.h) and the scripted prompter show the same texts:
// historyColumns() are the titles, historyCells() the cells of one change, in that order.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct HistoryEntry {
    enum class Operation { Insert, Update, Delete };

    QDateTime when; // UTC; invalid for a change made outside the system, which has no time
    QString who;
    bool whoLocal = false; // named by the client's workstation, not by a login
    QString record;        // which record changed, as the screen names it
    Operation operation = Operation::Update;
    QString before; // "" when there was none (an insert)
    QString after;  // "" when there is none (a delete)
    QString origin; // how and from where the change was made
};

struct HistoryPage {
    QList<HistoryEntry> entries;
    // The server had a whole page: older changes may follow on the next one.
    bool more = false;
};

// What the Histórico command shows for the current row: the dialog's title and the reader of
// page n (from 1) of its changes. A page that cannot be read throws.
struct RecordHistory {
    QString title;
    std::function<HistoryPage(int page)> page;
};

QStringList historyColumns();
// Time in the user's own time zone, dd/MM/yyyy HH:mm:ss.
QStringList historyCells(const HistoryEntry &entry);
// What the dialog says when the record has no change recorded.
QString noHistoryText();
// The caption of the button that reads the next page.
QString olderHistoryCaption();
