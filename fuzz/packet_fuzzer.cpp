// Feeds arbitrary bytes to both packet readers. Besides not crashing, whatever a reader
// accepts must survive a write and a second read unchanged: the client and the server
// exchange packets in both directions, so a value that drifts on the way is lost data.
#include "packet.h"

#include <QJsonDocument>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "packet round trip changed the %s\n", what);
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

void dataPacket(const QByteArray &bytes)
{
    DataPacket first;
    try {
        first = Packet::dataFromBytes(bytes);
    } catch (const PacketError &) {
        return;
    }
    const DataPacket second = Packet::dataFromBytes(Packet::toBytes(first));
    if (first.fields != second.fields)
        fail("fields of a data packet");
    if (first.rows.size() != second.rows.size())
        fail("row count");
    for (size_t i = 0; i < first.rows.size(); ++i)
        checkSame(first.rows[i], second.rows[i]);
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
