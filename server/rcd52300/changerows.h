#pragma once
// A change packet read against the fields a method knows: every field of the packet must be one
// of them, with a matching type, and every value within the method's own width. Checked
// whole before the method applies any change.

#include "dataset/packet.h"

#include <QStringList>

namespace Rcd52300 {

class ChangeRows {
public:
    // Throws Rpc::CallError naming the first unknown, mistyped or missing field or bad value.
    ChangeRows(const ChangePacket &packet, const QVector<PacketField> &known, const QStringList &required);

    const std::vector<Change> &changes() const { return m_packet.changes; }

    // The text of a field in a row; "" for null or for a field the packet does not carry.
    QString text(const PacketRow &row, const QString &field) const;
    // The value of a numeric field; invalid for null or absent.
    QVariant number(const PacketRow &row, const QString &field) const;

private:
    void checkValues(const PacketRow &row) const;

    const ChangePacket &m_packet;
    QVector<PacketField> m_known; // in packet order, with the method's sizes
};

} // namespace Rcd52300
