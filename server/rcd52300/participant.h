#pragma once
// A participant as a change-packet row names it: IDTIPO, and the code in the column of that
// type (or in CODPART, on a row of the participant list), the other two code columns blank.

#include "contract/participantkind.h"
#include "rcd52300/changerows.h"

namespace Rcd52300 {

struct Participant {
    const ParticipantKind *kind = nullptr;
    QString code;

    bool operator==(const Participant &other) const { return kind == other.kind && code == other.code; }

    // Throws Rpc::CallError when the row does not name exactly one participant.
    static Participant fromRow(const ChangeRows &rows, const PacketRow &row);
};

} // namespace Rcd52300
