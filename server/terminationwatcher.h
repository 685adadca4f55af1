#pragma once
// Turns SIGTERM and SIGINT into a quit of the event loop, so a call in progress finishes and
// the database is closed cleanly before the process ends.

#include <QObject>

class QSocketNotifier;

class TerminationWatcher : public QObject {
    Q_OBJECT
public:
    explicit TerminationWatcher(QObject *parent = nullptr);

private:
    static void onSignal(int);
    static int s_pipe[2];
    QSocketNotifier *m_notifier = nullptr;
};
