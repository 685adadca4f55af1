// Load, locate and change-packet figures for a data set the size of a large participant list:
// 100,000 rows of 9 text fields. Each figure is the median of several runs.

#include "medianms.h"
#include "clientdataset.h"
#include "packet.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int rowCount = 100000;
constexpr int modificationCount = 10000;

const char *const names[] = {"IDTIPO", "CODPART", "NMTIPO", "NMRAZSOC", "CDFORNECED",
                             "CDCLIENTE", "CDFILIAL", "IDTPINSJUR", "NRINSJUR"};
const int sizes[] = {1, 21, 10, 100, 21, 21, 4, 1, 20};

DataPacket participants()
{
    DataPacket packet;
    for (int f = 0; f < 9; ++f)
        packet.fields.append({QString::fromLatin1(names[f]), FieldType::String, sizes[f]});
    packet.rows.reserve(rowCount);
    const QString types = QStringLiteral("FCL");
    for (int r = 0; r < rowCount; ++r) {
        const QString code = QString::number(r / 3 + 1);
        const QString type = types.mid(r % 3, 1);
        packet.rows.push_back({type, code, QStringLiteral("Tipo %1").arg(type),
                               QStringLiteral("Razão Social do Participante %1 Ltda").arg(r),
                               type == QLatin1String("F") ? code : QString(),
                               type == QLatin1String("C") ? code : QString(),
                               type == QLatin1String("L") ? code.right(4) : QString(),
                               QStringLiteral("J"), QStringLiteral("%1").arg(r, 14, 10, QLatin1Char('0'))});
    }
    return packet;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray bytes = Packet::toBytes(participants());
    std::printf("packet: %d rows x 9 text fields, %.1f MB\n", rowCount, bytes.size() / 1e6);

    // What a run leaves behind is released outside the timing, as both sides hold their result.
    QJsonDocument document;
    const double parse = medianMs(7, [&] { document = QJsonDocument(); }, [&] {
        document = QJsonDocument::fromJson(bytes);
        if (!document.isObject())
            std::abort();
    });
    document = QJsonDocument();
    auto loaded = std::make_unique<ClientDataSet>();
    const double load = medianMs(7, [&] { loaded = std::make_unique<ClientDataSet>(); },
                                 [&] { loaded->loadPacket(Packet::dataFromBytes(bytes)); });
    ClientDataSet &ds = *loaded;
    const double reload = medianMs(7, [] {}, [&] { ds.loadPacket(Packet::dataFromBytes(bytes)); });
    std::printf("QJsonDocument::fromJson alone:          %8.2f ms\n", parse);
    std::printf("dataFromBytes + loadPacket:             %8.2f ms  (ratio %.2f, target <= 1.50)\n", load, load / parse);
    std::printf("the same over a loaded data set:        %8.2f ms  (ratio %.2f, old rows released inside)\n", reload, reload / parse);

    const DataPacket packet = Packet::dataFromBytes(bytes);
    const PacketRow &lastRow = packet.rows.back();
    const double locate = medianMs(21, [&] { ds.first(); }, [&] {
        if (!ds.locate(QStringLiteral("IDTIPO;CODPART"), {lastRow[0], lastRow[1]}) || ds.recNo() != rowCount)
            std::abort();
    });
    std::printf("locate on the last row by two keys:     %8.3f ms  (target <= 5)\n", locate);

    QElapsedTimer timer;
    timer.start();
    Field &name = ds.fieldByName(QStringLiteral("NMRAZSOC"));
    for (int r = 1; r <= modificationCount; ++r) {
        ds.setRecNo(r * (rowCount / modificationCount));
        ds.edit();
        name.setValue(QStringLiteral("Alterado %1").arg(r));
        ds.post();
    }
    const double modify = timer.nsecsElapsed() / 1e6;
    const double delta = medianMs(11, [] {}, [&] {
        if (ds.delta().changes.size() != std::size_t(modificationCount))
            std::abort();
    });
    std::printf("%d modifications (edit, write, post): %8.2f ms\n", modificationCount, modify);
    std::printf("delta after %d modifications:         %8.3f ms  (target <= 20)\n", modificationCount, delta);
    return 0;
}
