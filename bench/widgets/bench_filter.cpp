// The grid filter over a participant list of 300,000 rows: the first key typed (which folds
// every row once), each further key, and clearing the filter; and the list dialog's filter
// while rows are being ticked, which must not fold every row again. Each figure is the median of
// several runs and is printed beside its target. Run with QT_QPA_PLATFORM=offscreen.

#include "medianms.h"
#include "widgets/dbgrid.h"
#include "widgets/foldedfilterproxy.h"

#include <QApplication>
#include <QStandardItemModel>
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
    report("next key (\"fornecedor 2999\")",
           medianMs(5, [&] { grid.setFilterText(QStringLiteral("fornecedor 299")); },
                    [&] { grid.setFilterText(QStringLiteral("fornecedor 2999")); }),
           150);
    report("clearing the filter", medianMs(5, [&] { grid.setFilterText(QStringLiteral("2999")); }, clear), 150);

    QStandardItemModel list(rowCount, 2);
    for (int r = 0; r < rowCount; ++r) {
        auto *name = new QStandardItem(dataSet.viewValue(r, 2).toString());
        name->setCheckable(true);
        list.setItem(r, 0, name);
        list.setItem(r, 1, new QStandardItem(dataSet.viewValue(r, 1).toString()));
    }
    FoldedFilterProxy proxy;
    proxy.setSourceModel(&list);
    proxy.setFilterText(QStringLiteral("fornecedor 2"));
    std::printf("list filter over %d rows, %d shown\n", rowCount, proxy.rowCount());
    report("ticking every row shown, then a key",
           medianMs(3, [&] { proxy.setFilterText(QStringLiteral("fornecedor 2")); },
                    [&] {
                        for (int r = 0; r < proxy.rowCount(); ++r)
                            proxy.setData(proxy.index(r, 0), Qt::Checked, Qt::CheckStateRole);
                        proxy.setFilterText(QStringLiteral("fornecedor 29"));
                    }),
           1500);
    return 0;
}
