#pragma once
// The participant list string, the one form in which a choice of participants travels
// between the dialogs, the list dialog, the batch run and the server: "_" followed by each
// code and a "_" ("_7_12_"); "_" alone means every participant of the type and "" that
// nothing is chosen.
//
// A code holding "_" itself cannot travel in it: "_A_B_" would reach the server as the two
// codes A and B. Building a list with such a code is refused with a StopError naming it, so
// that the command that chose it ends before anything is sent.

#include <QString>
#include <QStringList>

// The codes of a list string, in order; none for "_" and "".
QStringList participantCodes(const QString &list);

// The list string of codes, in order; "" for none. Throws StopError for a code holding "_".
QString participantList(const QStringList &codes);
