#pragma once
// The participant list string: "_" followed by each code and a "_" ("_7_12_" lists 7 and 12),
// "_" alone for every participant of the type, "" for none. A code matches whole: "_1_" never
// selects participant 12.
//
// The codes reach SQL as one bound parameter, a JSON array that the database unpacks itself
// (codesSubquery), so a list of any length is one statement and its text never enters SQL.

#include "database.h"
#include "participantkind.h"

#include <QStringList>

namespace Rcd52300 {

class ParticipantList {
public:
    // Throws Rpc::CallError for a malformed list or a code longer than the type's code field.
    static ParticipantList parse(const QString &text, const ParticipantKind &kind);

    bool isEveryone() const { return m_everyone; }
    bool isEmpty() const { return !m_everyone && m_codes.isEmpty(); }

    // The parameter for codesSubquery().
    QString codesParameter() const;

    // "SELECT value FROM <the codes of one parameter>", for "... IN (<this>)".
    static QString codesSubquery(Storage::Dialect dialect);

private:
    bool m_everyone = false;
    QStringList m_codes;
};

} // namespace Rcd52300
