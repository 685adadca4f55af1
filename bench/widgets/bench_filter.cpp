// The grid filter over a participant list of 300,000 rows: the first key typed (which folds
// every row once), each further key, and clearing the filter. Each figure is the median of
// several runs and is printed beside its target. Run with QT_QPA_PLATFORM=offscreen.

#include "medianms.h"
#include "dbgrid.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int rowCount = 300000;

DataPacket participants()
{
    DataPacket packet;
    packet.fields = {{QStringLiteral("NMTIPO"), FieldType::String, 10},
                     {QStringLiteral("NRINSJUR"), FieldType::String, 20},
                     {QStringLiteral("NMRAZSOC"), FieldType::String, 100}};
    packet.rows.reserve(rowCount);
    for (int r = 0; r < rowCount; ++r)
        packet.rows.push_back({QStringLiteral("Forncedor"), QStringLiteral("%1").arg(r, 14, 10, QLatin1Char('0')),
                               QStringLiteral("Razão Social do Fornecedor %1 Comércio Ltda").arg(r)});
    return packet;
}

void report(const char *what, double ms, double target)
{
    std::printf("%-48s %9.1f ms   target <= %6.0f ms   %s\n", what, ms, target, ms <= target ? "ok" : "OVER");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ClientDataSet dataSet;
    dataSet.loadPacket(participants());
    DataSource source(nullptr, &dataSet);
    DBGrid grid;
    grid.addColumn(QStringLiteral("NMTIPO"));
    grid.addColumn(QStringLiteral("NRINSJUR"));
    grid.addColumn(QStringLiteral("NMRAZSOC"));
    grid.setDataSource(&source);

    const auto clear = [&] { grid.setFilterText(QString()); };
    std::printf("grid filter over %d participants\n", rowCount);
    // A reload forgets the folded rows, so the first key folds them all again.
    report("first key (every row folded)",
           medianMs(3, [&] { clear(); dataSet.loadPacket(participants()); }, [&] { grid.setFilterText(QStringLiteral("c")); }),
           1500);
    report("next key (\"comercio 2999\")",
           medianMs(5, [&] { grid.setFilterText(QStringLiteral("comercio 299")); },
                    [&] { grid.setFilterText(QStringLiteral("comercio 2999")); }),
           150);
    report("clearing the filter", medianMs(5, [&] { grid.setFilterText(QStringLiteral("2999")); }, clear), 150);
    return 0;
}
