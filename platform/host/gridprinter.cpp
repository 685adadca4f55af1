#include "host/gridprinter.h"

#include "host/shownvalue.h"
#include "widgets/dbgrid.h"

#include <QDateTime>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <stdexcept>

namespace {

struct PrintColumn {
    QString title;
    int fieldIndex;
    double share;
};

} // namespace

void GridPrinter::print(const DBGrid &grid, const QString &title, const QString &pdfPath)
{
    const ClientDataSet *dataSet = grid.dataSet();
    QVector<PrintColumn> columns;
    double total = 0;
    for (int c = 0; dataSet && c < grid.columnCount(); ++c) {
        const GridColumn &column = grid.column(c);
        const Field *field = dataSet->findField(column.fieldName());
        if (!field)
            continue;
        const double width = column.width() > 0 ? column.width() : grid.columnWidth(c) > 0 ? grid.columnWidth(c) : 80;
        columns.append({column.title(), field->index(), width});
        total += width;
    }

    QPdfWriter writer(pdfPath);
    writer.setTitle(title);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&writer))
        throw std::runtime_error(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(pdfPath).toStdString());

    const QRect page = painter.viewport();
    QFont font = painter.font();
    font.setPointSizeF(9);
    painter.setFont(font);
    const int line = painter.fontMetrics().height() * 3 / 2;
    const int pad = line / 4;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    const int rows = dataSet && dataSet->active() ? dataSet->viewRowCount() : 0;

    int pageNumber = 0;
    int y = page.bottom(); // forces the first page header
    const auto cellsAt = [&](int top, const std::function<QString(const PrintColumn &)> &text) {
        double x = page.left();
        for (const PrintColumn &column : columns) {
            const double width = total > 0 ? page.width() * column.share / total : 0;
            const QRectF cell(x, top, width, line);
            painter.drawText(cell.adjusted(pad, 0, -pad, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             painter.fontMetrics().elidedText(text(column), Qt::ElideRight, int(width) - 2 * pad));
            x += width;
        }
    };
    const auto header = [&] {
        if (pageNumber > 0)
            writer.newPage();
        ++pageNumber;
        QFont bold = font;
        bold.setBold(true);
        painter.setFont(bold);
        painter.drawText(QRect(page.left(), page.top(), page.width(), line), Qt::AlignLeft | Qt::AlignVCenter, title);
        painter.setFont(font);
        painter.drawText(QRect(page.left(), page.top(), page.width(), line), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("%1   Página %2").arg(stamp).arg(pageNumber));
        y = page.top() + line * 3 / 2;
        painter.fillRect(QRect(page.left(), y, page.width(), line), QColor(225, 225, 225));
        painter.setFont(bold);
        cellsAt(y, [](const PrintColumn &c) { return c.title; });
        painter.setFont(font);
        y += line;
    };
    for (int r = 0; r < rows; ++r) {
        if (pageNumber == 0 || y + line > page.bottom())
            header();
        if (r % 2)
            painter.fillRect(QRect(page.left(), y, page.width(), line), QColor(245, 245, 245));
        cellsAt(y, [&](const PrintColumn &c) { return shownValue(dataSet->viewValue(r, c.fieldIndex)); });
        y += line;
    }
    if (pageNumber == 0)
        header();
    if (!painter.end())
        throw std::runtime_error(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(pdfPath).toStdString());
}
