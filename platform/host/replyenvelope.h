#pragma once
// The application server's reply envelope, read straight from the bytes:
// {"ok": true, "payload": <data packet or null>} or {"ok": false, "error": "<text>"}.
//
// The usual reply is read in one pass, the packet by the quick packet reader where it lies
// in the envelope, its rows straight into a data set's stored form. Anything else (members in another shape, an error, text the quick readers
// leave to the general one) is read again through a JSON document, which decides what is
// accepted and words what is refused, so both ways give the same reply or the same failure.

#include "dataset/compactpacket.h"

#include <optional>
#include <stdexcept>

struct ServerReply {
    bool ok = false;
    QString error;
    std::optional<CompactPacket> payload;
};

// Bytes that are no reply envelope; what() says why, for the caller to put in context.
class MalformedReply : public std::runtime_error {
public:
    explicit MalformedReply(const QString &why);
    QString why() const;
};

namespace ReplyEnvelope {

ServerReply read(const QByteArray &bytes);
// The general way alone: through a JSON document.
ServerReply readThroughDocument(const QByteArray &bytes);

} // namespace ReplyEnvelope
