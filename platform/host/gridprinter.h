#pragma once
// Writes what a grid shows (its columns, titles and every row of its data set) to a PDF
// file, A4 landscape, the title and the date on each page and the column titles repeated.

class DBGrid;
class QString;

namespace GridPrinter {

// Throws std::runtime_error (text for the user) when the file cannot be written.
void print(const DBGrid &grid, const QString &title, const QString &pdfPath);

} // namespace GridPrinter
