#include "resultpacket.h"

namespace Rcd52300 {

Rpc::Answer resultPacket(Storage::Query &query, const QVector<PacketField> &fields)
{
    Rpc::AnswerWriter answer(fields);
    query.exec();
    while (query.next()) {
        answer.rows().beginRow();
        for (int i = 0; i < fields.size(); ++i)
            answer.rows().value(query.value(i));
        answer.rows().endRow();
    }
    return answer.finish();
}

} // namespace Rcd52300
