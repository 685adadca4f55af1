// The host's side of a large participant list, on the path rcd-host runs: the reply envelope's
// bytes, as the server writes them, read by ReplyEnvelope and loaded into a data set. Beside it
// a bare QJsonDocument parse of the same bytes (target: the load within 1.5 times it), the
// two-key locate (target 1 ms), the memory the loaded data set holds for 1,000,000 participants
// against the bytes of their field values (target 5 times at most), and the change packet after
// 10,000 modifications (target 20 ms). Figures are medians of several runs, the fastest beside.

#include "dataset/clientdataset.h"
#include "dataset/packet.h"
#include "host/replyenvelope.h"
#include "procstatus.h"
#include "runs.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <cstdio>
#include <malloc.h>
#include <memory>

namespace {

constexpr int rowCount = 100000;
constexpr int largeRowCount = 1000000;
constexpr int modificationCount = 10000;

// The server's participant list: its fields, and rows like those of a real back office.
DataPacket participants(int count)
{
    DataPacket packet;
    const std::pair<const char *, int> fields[] = {{"NMTIPO", 10}, {"IDTIPO", 1}, {"NMRAZSOC", 100}, {"CDFORNECED", 21},
                                                   {"CDCLIENTE", 21}, {"CDFILIAL", 4}, {"CODPART", 21},
                                                   {"IDTPINSJUR", 1}, {"NRINSJUR", 20}};
    for (const auto &[name, size] : fields)
        packet.fields.append({QString::fromLatin1(name), FieldType::String, size});
    packet.rows.reserve(size_t(count));
    const QString types = QStringLiteral("FCL");
    const QString descriptions[] = {QStringLiteral("Fornecedor"), QStringLiteral("Cliente"), QStringLiteral("Filial")};
    for (int r = 0; r < count; ++r) {
        const int type = r % 3;
        const QString code = QString::number(r / 3 + 1);
        packet.rows.push_back({descriptions[type], types.mid(type, 1),
                               QStringLiteral("Razão Social do Participante %1 Ltda").arg(r),
                               type == 0 ? code : QVariant(), type == 1 ? code : QVariant(),
                               type == 2 ? code.right(4) : QVariant(), type == 2 ? code.right(4) : code,
                               QStringLiteral("J"), QStringLiteral("%1").arg(r, 14, 10, QLatin1Char('0'))});
    }
    return packet;
}

// The field values' own bytes: UTF-8 texts, nothing for a null.
qint64 fieldBytes(const DataPacket &packet)
{
    qint64 bytes = 0;
    for (const PacketRow &row : packet.rows)
        for (const QVariant &value : row)
            bytes += value.isValid() ? value.toString().toUtf8().size() : 0;
    return bytes;
}

QByteArray envelope(const DataPacket &packet) { return "{\"ok\":true,\"payload\":" + Packet::toBytes(packet) + "}"; }

// What rcd-host does with an answer.
void load(ClientDataSet &ds, const QByteArray &bytes)
{
    ds.loadPacket(std::move(*ReplyEnvelope::read(bytes).payload));
}

qint64 allocatedBytes()
{
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

void printRuns(const char *what, const Runs &runs, const char *target)
{
    std::printf("%-44s %9.3f ms (min %9.3f)  %s\n", what, runs.median(), runs.min(), target);
}

void measureLoad()
{
    const QByteArray bytes = envelope(participants(rowCount));
    std::printf("answer: %d participants x 9 text fields, %.1f MB\n", rowCount, bytes.size() / 1e6);

    // What a run leaves behind is released outside the timing, as both sides hold their result.
    Runs parse, loads, reloads;
    for (int run = 0; run < 7; ++run) {
        QJsonDocument document;
        parse.time([&] {
            document = QJsonDocument::fromJson(bytes);
            if (!document.isObject())
                std::abort();
        });
    }
    std::unique_ptr<ClientDataSet> loaded;
    for (int run = 0; run < 7; ++run) {
        loaded = std::make_unique<ClientDataSet>();
        loads.time([&] { load(*loaded, bytes); });
    }
    ClientDataSet &ds = *loaded;
    for (int run = 0; run < 7; ++run)
        reloads.time([&] { load(ds, bytes); });
    printRuns("QJsonDocument::fromJson of the answer", parse, "");
    const QByteArray ratio = QByteArray::number(loads.median() / parse.median(), 'f', 2);
    printRuns("ReplyEnvelope::read + loadPacket", loads, ("ratio " + ratio + ", target <= 1.50").constData());
    printRuns("the same over a loaded data set", reloads, "(old rows released inside)");

    const PacketRow last = ds.toPacket().rows.back();
    Runs firstLocate, locate;
    const auto find = [&] {
        if (!ds.locate(QStringLiteral("IDTIPO;CODPART"), {last[1], last[6]}) || ds.recNo() != rowCount)
            std::abort();
    };
    ds.first();
    firstLocate.time(find); // builds the index
    for (int run = 0; run < 21; ++run) {
        ds.first();
        locate.time(find);
    }
    printRuns("first locate by two keys (builds the index)", firstLocate, "");
    printRuns("locate on the last row by two keys", locate, "target <= 1");

    Runs modify, delta;
    Field &name = ds.fieldByName(QStringLiteral("NMRAZSOC"));
    modify.time([&] {
        for (int r = 1; r <= modificationCount; ++r) {
            ds.setRecNo(r * (rowCount / modificationCount));
            ds.edit();
            name.setValue(QStringLiteral("Alterado %1").arg(r));
            ds.post();
        }
    });
    for (int run = 0; run < 11; ++run)
        delta.time([&] {
            if (ds.delta().changes.size() != std::size_t(modificationCount))
                std::abort();
        });
    printRuns("10000 modifications (edit, write, post)", modify, "");
    printRuns("delta after 10000 modifications", delta, "target <= 20");
}

void measureMemory()
{
    QByteArray bytes;
    qint64 values = 0;
    {
        const DataPacket packet = participants(largeRowCount);
        values = fieldBytes(packet);
        bytes = envelope(packet);
    }
    const qint64 before = allocatedBytes();
    const qint64 self = QCoreApplication::applicationPid();
    ProcStatus::resetPeak(self);
    const qint64 residentBefore = ProcStatus::bytes(self, "VmHWM");
    ClientDataSet ds;
    load(ds, bytes);
    const qint64 peak = ProcStatus::bytes(self, "VmHWM") - residentBefore;
    const qint64 held = allocatedBytes() - before;
    std::printf("%d participants: field values %.1f MB, answer %.1f MB\n", largeRowCount, values / 1e6, bytes.size() / 1e6);
    std::printf("%-44s %9.1f MB  (%.2f times the field values, target <= 5)\n", "held by the loaded data set", held / 1e6,
                double(held) / double(values));
    std::printf("%-44s %9.1f MB  (%.2f times the field values, while the packet is read)\n", "peak resident growth of the load",
                peak / 1e6, double(peak) / double(values));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    measureLoad();
    measureMemory();
    return 0;
}
