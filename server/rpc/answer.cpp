#include "rpc/answer.h"

namespace Rpc {

Answer::Answer(const DataPacket &packet)
{
    AnswerWriter writer(packet.fields);
    for (const PacketRow &row : packet.rows) {
        writer.rows().beginRow();
        for (qsizetype i = 0; i < packet.fields.size(); ++i)
            writer.rows().value(i < row.size() ? row[i] : QVariant());
        writer.rows().endRow();
    }
    m_envelope = writer.finish().takeEnvelope();
}

AnswerWriter::AnswerWriter(const QVector<PacketField> &fields)
    : m_fields(fields)
    , m_envelope(QByteArrayLiteral("{\"ok\":true,\"payload\":"))
{
    m_rows.emplace(m_envelope, m_fields);
}

Answer AnswerWriter::finish()
{
    m_rows->finish();
    m_envelope += '}';
    return Answer(std::move(m_envelope));
}

} // namespace Rpc
