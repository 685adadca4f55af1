#pragma once
// A method's successful answer as the bytes of its reply envelope, {"ok":true,"payload":
// <data packet>}. A method that reads many rows writes them into the envelope as the database
// gives them (AnswerWriter), so the answer exists once, as bytes; one that builds a small
// packet whole returns the packet, which becomes an Answer by itself.

#include "dataset/packet.h"
#include "dataset/packetwriter.h"

#include <QByteArray>
#include <optional>

namespace Rpc {

class Answer {
public:
    // Implicit, so that a method may return its packet.
    Answer(const DataPacket &packet);

    // The envelope's bytes, handed over.
    QByteArray takeEnvelope() { return std::move(m_envelope); }

private:
    friend class AnswerWriter;
    explicit Answer(QByteArray envelope) : m_envelope(std::move(envelope)) {}

    QByteArray m_envelope;
};

// Writes the envelope of a packet of fields row by row: rows() takes each row's values (see
// PacketWriter), finish() closes the envelope and hands it over.
class AnswerWriter {
public:
    explicit AnswerWriter(const QVector<PacketField> &fields);
    AnswerWriter(const AnswerWriter &) = delete; // its rows write into its own buffer
    AnswerWriter &operator=(const AnswerWriter &) = delete;

    PacketWriter &rows() { return *m_rows; }
    Answer finish();

private:
    QVector<PacketField> m_fields;
    QByteArray m_envelope;
    std::optional<PacketWriter> m_rows;
};

} // namespace Rpc
