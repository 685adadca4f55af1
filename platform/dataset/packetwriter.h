#pragma once
// Writes a data packet to bytes row by row, in the form Packet::toJson gives, into a buffer
// the caller owns: a reader of a database cursor can put each row on the wire as it comes,
// without holding the rows as values first.
//
//   PacketWriter writer(out, fields);
//   writer.beginRow(); writer.value(v); writer.utf8(bytes); writer.null(); writer.endRow();
//   writer.finish();
//
// Each row takes one value per field, in field order.

#include "dataset/packet.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

class PacketWriter {
public:
    // Appends {"fields":[...],"rows":[ to out.
    PacketWriter(QByteArray &out, const QVector<PacketField> &fields);

    void beginRow();
    // The next value, of the field it stands for; an invalid or null one is written as null.
    void value(const QVariant &value);
    // The next value, a text in UTF-8 as the database holds it; nothing for null.
    void utf8(std::optional<QByteArrayView> text);
    void null();
    void endRow();
    // Appends ]} and ends the packet.
    void finish();

private:
    void separate();
    void writeNumber(double number);
    void writeString(const QString &text);
    void writeUnits(const QString &text);
    void writeAscii(char c);
    void writeEscape(char16_t unit);

    QByteArray &m_out;
    const QVector<PacketField> &m_fields;
    qsizetype m_column = 0;
    bool m_firstRow = true;
};
