#include "rcd52300/changerows.h"

#include "rpc/callerror.h"
#include "rpc/textrules.h"

namespace Rcd52300 {

namespace {

bool sameKind(FieldType declared, FieldType known)
{
    const auto numeric = [](FieldType t) { return t == FieldType::Float || t == FieldType::Integer; };
    return declared == known || (numeric(declared) && numeric(known));
}

} // namespace

ChangeRows::ChangeRows(const ChangePacket &packet, const QVector<PacketField> &known, const QStringList &required)
    : m_packet(packet)
{
    for (const PacketField &field : packet.fields) {
        const auto match = std::find_if(known.begin(), known.end(), [&](const PacketField &k) { return k.name == field.name; });
        if (match == known.end())
            throw Rpc::CallError(QStringLiteral("Pacote de alterações com campo desconhecido: %1.").arg(field.name));
        if (!sameKind(field.type, match->type))
            throw Rpc::CallError(QStringLiteral("Campo %1 do pacote de alterações deve ser do tipo %2.")
                                     .arg(field.name, fieldTypeName(match->type)));
        m_known.append(*match);
    }
    for (const QString &name : required) {
        if (packet.indexOf(name) < 0)
            throw Rpc::CallError(QStringLiteral("Pacote de alterações sem o campo %1.").arg(name));
    }
    for (const Change &change : packet.changes) {
        checkValues(change.oldValues);
        checkValues(change.newValues);
    }
}

void ChangeRows::checkValues(const PacketRow &row) const
{
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (m_known.at(i).type == FieldType::String && !row.at(i).isNull())
            Rpc::TextRules::check(m_known.at(i).name, row.at(i).toString(), m_known.at(i).size);
    }
}

QString ChangeRows::text(const PacketRow &row, const QString &field) const
{
    const int index = m_packet.indexOf(field);
    return index < 0 || row.at(index).isNull() ? QString() : row.at(index).toString();
}

QVariant ChangeRows::number(const PacketRow &row, const QString &field) const
{
    const int index = m_packet.indexOf(field);
    return index < 0 ? QVariant() : row.at(index);
}

} // namespace Rcd52300
