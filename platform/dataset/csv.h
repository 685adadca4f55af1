#pragma once
// Spreadsheet files as Brazilian spreadsheets open and save them: UTF-8 with a byte-order mark,
// ";" between cells, CR LF between rows, a cell quoted ("...", inner quotes doubled) when it
// holds the separator, a quote, a line break, or leading or trailing blanks.
//
// Formula guard. A cell that starts with "=", "+", "-", "@", a tab or a carriage return is
// taken by spreadsheets as a formula, so a name typed as "=HYPERLINK(...)" would run when the
// file is opened. The writer puts an apostrophe in front of such a cell (and of one that
// already starts with an apostrophe, so the guard can be told from the data); spreadsheets
// show the apostrophe-led cell as the text after it. The reader takes exactly that one
// apostrophe off again, so a file the writer made reads back to the same values.
//
// The reader takes a whole file and refuses, with the line where it found the fault, one that
// is not UTF-8, has an unclosed quote or text after a closing quote, or a cell wider than the
// limit; a file over the size limit or without any row is refused before that. Blank lines
// are skipped. The separator is ";" unless the first row has none but a tab or a comma.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <stdexcept>

namespace Csv {

// A refused file; what() and text() are for the user, in Portuguese, and name the line.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &text);
    QString text() const { return m_text; }

private:
    QString m_text;
};

struct Limits {
    qint64 maxBytes = 32 * 1024 * 1024;
    int maxCellChars = 1000;
};

struct Record {
    int line = 0; // where the record starts, from 1
    QStringList cells;
};

// Writes rows to a device, the byte-order mark first.
class Writer {
public:
    explicit Writer(QIODevice &device);
    void writeRow(const QStringList &cells);
    // Throws Error when anything written could not be stored.
    void finish();

private:
    QIODevice &m_device;
    QByteArray m_buffer;
    bool m_failed = false;
};

// Writes the file at path through a Writer given to rows; the file is replaced only once it
// is complete, so a failure leaves what was there. Throws Error when it cannot be written.
void writeFile(const QString &path, const std::function<void(Writer &)> &rows);

// One row as the writer writes it, CR LF included.
QByteArray encodeRow(const QStringList &cells);

std::vector<Record> parse(const QByteArray &content, const Limits &limits = {});
// The file read and parsed; a file that cannot be opened is an Error too.
std::vector<Record> readFile(const QString &path, const Limits &limits = {});

} // namespace Csv
