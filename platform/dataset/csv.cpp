/*
 * Turns rows of cells into CSV text and back. On the way out each cell is guarded and quoted,
 * gathered in Writer's buffer and sent to the device in blocks. On the way in the whole content is
 * checked for size, encoding and null characters before Parser walks it once, character by
 * character, with a position and a line number that its methods share. A Writer needs finish()
 * after the last row, since that call sends what is still buffered and reports earlier write
 * failures.
 */
#include "dataset/csv.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace Csv {

namespace {

const QByteArray byteOrderMark("\xEF\xBB\xBF");
// Rows gather until the buffer reaches this many bytes, so the device gets a few large writes
// instead of one per row.
constexpr qsizetype flushAt = 64 * 1024;

bool startsFormula(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

bool needsGuard(const QString &cell)
{
    // An apostrophe counts as well, so that data starting with one gains a second and
    // unguardedCell() can tell it from a guard.
    return !cell.isEmpty() && (startsFormula(cell.front()) || cell.front() == u'\'');
}

QString guardedCell(const QString &cell)
{
    // "=1+1" becomes "'=1+1" and "'abc" becomes "''abc". The guard goes on before the quoting
    // test, so it ends up inside the quotes.
    const QString text = needsGuard(cell) ? QLatin1Char('\'') + cell : cell;
    // Tabs and commas too, since a reader may take either for the separator.
    const bool quoted = text.contains(u';') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r')
                        || text.contains(u'\t') || text.contains(u',')
                        || (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quoted)
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString unguardedCell(const QString &cell)
{
    // The apostrophe comes off only if the rest would have needed it: "'=1+1" gives "=1+1", while
    // "'abc" from another program stays whole. A lone apostrophe is too short to be a guarded cell
    // and stays too.
    if (cell.size() >= 2 && cell.front() == u'\'' && needsGuard(cell.mid(1)))
        return cell.mid(1);
    return cell;
}

[[noreturn]] void refuse(int line, const QString &what)
{
    throw Error(QStringLiteral("Linha %1: %2").arg(line).arg(what));
}

bool isUtf8(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes); // decodes only when taken as a string
    return !decoder.hasError();
}

// The line of the first byte that is not UTF-8, in a text that has one.
int firstBadLine(const QByteArray &content)
{
    int line = 1;
    qsizetype start = 0;
    while (start <= content.size()) {
        qsizetype end = content.indexOf('\n', start);
        if (end < 0)
            end = content.size();
        // Cutting at the byte 0x0A cannot split a character, as UTF-8 uses no such byte inside a
        // longer sequence; each line can be tested by itself.
        if (!isUtf8(QByteArrayView(content).sliced(start, end - start)))
            return line;
        ++line;
        start = end + 1;
    }
    return line;
}

void checkSize(qint64 size, const Limits &limits)
{
    // A size equal to the limit passes. The message counts in units of 1024 * 1024 bytes, so
    // 35127296 bytes are shown as 33.5 MB.
    if (size > limits.maxBytes)
        throw Error(QStringLiteral("O arquivo tem %1 MB; o limite é de %2 MB.")
                        .arg(QString::number(double(size) / (1024 * 1024), 'f', 1))
                        .arg(limits.maxBytes / (1024 * 1024)));
}

QChar separatorOf(const QString &text)
{
    // Without a line break indexOf() gives -1, and left(-1) is the whole text, so a file of one
    // line works too. A ";" wins over the others wherever it stands: "a,b;c" is split at the ";".
    const QString first = text.left(text.indexOf(u'\n'));
    if (first.contains(u';'))
        return u';';
    if (first.contains(u'\t'))
        return u'\t';
    if (first.contains(u','))
        return u',';
    return u';';
}

// Keeps references to the text and the limits, so both must outlive it. The cursor only moves
// forward, which makes records() good for one run per Parser.
class Parser {
public:
    Parser(const QString &text, const Limits &limits) : m_text(text), m_limits(limits), m_separator(separatorOf(text)) {}

    std::vector<Record> records()
    {
        std::vector<Record> out;
        // One more than the line feeds, for a last line that has none; quoted breaks and blank
        // lines only make this too high.
        out.reserve(m_text.count(u'\n') + 1);
        while (m_at < m_text.size()) {
            Record record = next();
            // A line holding just separators has two cells or more, so it is kept as a record of
            // empty cells.
            const bool blank = record.cells.size() == 1 && record.cells.front().trimmed().isEmpty();
            if (!blank)
                out.push_back(std::move(record));
        }
        return out;
    }

private:
    Record next()
    {
        Record record;
        record.line = m_line;
        record.cells.reserve(m_width);
        for (;;) {
            record.cells << unguardedCell(cell(record));
            // The text may end without a line break; the last record then ends here.
            if (m_at >= m_text.size())
                break;
            const QChar c = m_text.at(m_at++);
            // Another cell is read after every separator, even at the end of the text, so "a;"
            // gives "a" and an empty cell.
            if (c == m_separator)
                continue;
            // A line break: CR LF, LF or a lone CR.
            if (c == u'\r' && m_at < m_text.size() && m_text.at(m_at) == u'\n')
                ++m_at;
            ++m_line;
            break;
        }
        m_width = record.cells.size();
        return record;
    }

    QString cell(const Record &record)
    {
        QString value;
        const int column = int(record.cells.size()) + 1;
        if (m_at < m_text.size() && m_text.at(m_at) == u'"') {
            // Remembered because an unclosed quote runs on over later lines, and the message
            // should name the line where it opened.
            const int opened = m_line;
            ++m_at;
            for (;;) {
                if (m_at >= m_text.size())
                    refuse(opened, QStringLiteral("aspas abertas na coluna %1 e não fechadas até o fim do arquivo.").arg(column));
                const QChar c = m_text.at(m_at++);
                if (c == u'"') {
                    // Two quotes in a row stand for one: "a""b" in quotes reads as a"b. A single
                    // one closes the cell.
                    if (m_at < m_text.size() && m_text.at(m_at) == u'"') {
                        ++m_at;
                        value += u'"';
                        continue;
                    }
                    break;
                }
                // Breaks inside quotes belong to the cell but still count, so later messages name
                // the right line. CR LF counts once, by its LF.
                if (c == u'\n')
                    ++m_line;
                value += c;
                // Tested at each character, so a forgotten quote is refused soon after the limit
                // instead of gathering the rest of the file.
                checkWidth(value, column);
            }
            if (m_at < m_text.size() && !isEnd(m_text.at(m_at)))
                refuse(m_line, QStringLiteral("texto depois das aspas que fecham a coluna %1.").arg(column));
            return value;
        }
        const qsizetype start = m_at;
        while (m_at < m_text.size() && !isEnd(m_text.at(m_at)))
            ++m_at;
        value = m_text.mid(start, m_at - start);
        checkWidth(value, column);
        return value;
    }

    bool isEnd(QChar c) const { return c == m_separator || c == u'\n' || c == u'\r'; }

    void checkWidth(const QString &value, int column) const
    {
        if (value.size() > m_limits.maxCellChars)
            refuse(m_line, QStringLiteral("a coluna %1 passa de %2 caracteres.").arg(column).arg(m_limits.maxCellChars));
    }

    const QString &m_text;
    const Limits &m_limits;
    const QChar m_separator;
    qsizetype m_at = 0;
    int m_line = 1;
    qsizetype m_width = 0; // of the last record: the next one's, as a rule
};

} // namespace

Error::Error(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}

QByteArray encodeRow(const QStringList &cells)
{
    QStringList out;
    out.reserve(cells.size());
    for (const QString &cell : cells)
        out << guardedCell(cell);
    return out.join(u';').toUtf8() + "\r\n";
}

// The mark waits in the buffer with the rows, so a file without rows still gets it from finish().
// The device must outlive the writer.
Writer::Writer(QIODevice &device) : m_device(device), m_buffer(byteOrderMark) {}

void Writer::writeRow(const QStringList &cells)
{
    m_buffer += encodeRow(cells);
    if (m_buffer.size() >= flushAt) {
        // A short write counts as a failure. Once set, the flag stops further writes and stays
        // until finish() throws, so writeRow() itself does not report it.
        m_failed = m_failed || m_device.write(m_buffer) != m_buffer.size();
        m_buffer.clear();
    }
}

void Writer::finish()
{
    m_failed = m_failed || m_device.write(m_buffer) != m_buffer.size();
    m_buffer.clear();
    if (m_failed)
        throw Error(QStringLiteral("Não foi possível gravar o arquivo: %1").arg(m_device.errorString()));
}

void writeFile(const QString &path, const std::function<void(Writer &)> &rows)
{
    QSaveFile file(path);
    const auto refuseFile = [&] {
        throw Error(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(path, file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        refuseFile();
    Writer writer(file);
    // If this callback throws, the file is destroyed without commit() and QSaveFile discards its
    // temporary file.
    rows(writer);
    try {
        writer.finish();
    } catch (const Error &) {
        refuseFile(); // the same failure, with the file's name
    }
    if (!file.commit())
        refuseFile();
}

std::vector<Record> parse(const QByteArray &content, const Limits &limits)
{
    checkSize(content.size(), limits);
    // Taken off first, or the mark would become part of the first cell.
    const QByteArray body = content.startsWith(byteOrderMark) ? content.mid(byteOrderMark.size()) : content;
    if (!isUtf8(body))
        refuse(firstBadLine(body), QStringLiteral("o arquivo não está em UTF-8; salve-o como \"CSV UTF-8\"."));
    const QString text = QString::fromUtf8(body);
    if (text.contains(QChar(0)))
        refuse(text.left(text.indexOf(QChar(0))).count(u'\n') + 1, QStringLiteral("o arquivo contém caracteres nulos; não é um texto."));
    std::vector<Record> records = Parser(text, limits).records();
    if (records.empty())
        throw Error(QStringLiteral("O arquivo está vazio."));
    return records;
}

std::vector<Record> readFile(const QString &path, const Limits &limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(path, file.errorString()));
    // A file over the limit is refused without reading it into memory.
    checkSize(file.size(), limits);
    return parse(file.readAll(), limits);
}

} // namespace Csv
