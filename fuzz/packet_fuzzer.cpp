// Feeds arbitrary bytes to the packet readers. Besides not crashing, whatever a reader accepts
// must survive a write and a second read unchanged (the client and the server exchange
// packets in both directions, so a value that drifts on the way is lost data), and reading
// from bytes must agree with reading through a JSON document.
#include "dataset/packet.h"

#include <QJsonDocument>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "packet readers disagree on the %s\n", what);
    std::abort();
}

void checkSame(const PacketRow &a, const PacketRow &b)
{
    if (a.size() != b.size())
        fail("row width");
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].isValid() != b[i].isValid() || (a[i].isValid() && a[i] != b[i]))
            fail("values");
}

void checkSame(const DataPacket &a, const DataPacket &b)
{
    if (a.fields != b.fields)
        fail("fields of a data packet");
    if (a.rows.size() != b.rows.size())
        fail("row count");
    for (size_t i = 0; i < a.rows.size(); ++i)
        checkSame(a.rows[i], b.rows[i]);
}

// The packet the general reader makes of the bytes: through a JSON document.
std::optional<DataPacket> generalRead(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    try {
        return Packet::dataFromJson(document.object());
    } catch (const PacketError &) {
        return std::nullopt;
    }
}

void dataPacket(const QByteArray &bytes)
{
    // Reading from bytes may take shortcuts; it must still agree with the general reader.
    std::optional<DataPacket> first;
    try {
        first = Packet::dataFromBytes(bytes);
    } catch (const PacketError &) {
    }
    const std::optional<DataPacket> general = generalRead(bytes);
    if (first.has_value() != general.has_value())
        fail(first ? "verdict: only the byte reader accepts" : "verdict: only the general reader accepts");
    if (!first)
        return;
    checkSame(*first, *general);
    checkSame(*first, Packet::dataFromBytes(Packet::toBytes(*first)));
}

void changePacket(const QByteArray &bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return;
    ChangePacket first;
    try {
        first = Packet::changesFromJson(document.object());
    } catch (const PacketError &) {
        return;
    }
    const ChangePacket second = Packet::changesFromJson(Packet::toJson(first));
    if (first.fields != second.fields)
        fail("fields of a change packet");
    if (first.changes.size() != second.changes.size())
        fail("change count");
    for (size_t i = 0; i < first.changes.size(); ++i) {
        if (first.changes[i].op != second.changes[i].op)
            fail("operation");
        checkSame(first.changes[i].oldValues, second.changes[i].oldValues);
        checkSame(first.changes[i].newValues, second.changes[i].newValues);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    dataPacket(bytes);
    changePacket(bytes);
    return 0;
}
