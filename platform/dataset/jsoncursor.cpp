/*
 * Walks JSON text with a single pointer that moves forward as tokens are taken and does not pass
 * the end of the bytes. Token reads skip leading white space themselves, so callers need not.
 * Strings have two routes: a view onto the bytes for plain ASCII, and a decoding read that joins
 * stretches of UTF-8 with escapes. A false result does not in general restore the position. The
 * cursor does not own the bytes, which must outlive it and the views it hands out.
 */
#include "dataset/jsoncursor.h"

#include <QByteArrayView>
#include <charconv>
#include <cmath>
#include <cstring>

void JsonCursor::skipSpace()
{
    while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
        ++m_p;
}

bool JsonCursor::skip(char c)
{
    skipSpace();
    if (m_p == m_end || *m_p != c)
        return false;
    ++m_p;
    return true;
}

bool JsonCursor::key(const char *name)
{
    skipSpace();
    const qsizetype n = qsizetype(std::strlen(name));
    // The length test covers the name and both quotes before any byte is compared. The name is
    // matched byte for byte, so a key written with escapes does not match.
    if (m_end - m_p < n + 2 || m_p[0] != '"' || std::memcmp(m_p + 1, name, n) != 0 || m_p[n + 1] != '"')
        return false;
    m_p += n + 2;
    return skip(':');
}

bool JsonCursor::literal(const char *word)
{
    skipSpace();
    const qsizetype n = qsizetype(std::strlen(word));
    // This matches a prefix: of "nullx" it takes "null", and the caller's next token read then
    // meets the "x" and fails.
    if (m_end - m_p < n || std::memcmp(m_p, word, n) != 0)
        return false;
    m_p += n;
    return true;
}

char JsonCursor::peek()
{
    skipSpace();
    return m_p == m_end ? 0 : *m_p;
}

bool JsonCursor::atEnd()
{
    skipSpace();
    return m_p == m_end;
}

bool JsonCursor::skipValue(const char *&begin, const char *&end)
{
    skipSpace();
    begin = m_p;
    int depth = 0;
    do {
        if (m_p == m_end)
            return false;
        const char c = *m_p++;
        // Strings are passed over whole, so a bracket inside one does not change the depth.
        if (c == '"') {
            while (m_p < m_end && *m_p != '"') {
                // The character after a backslash is stepped over with it, so the quote in \" does
                // not end the string.
                if (*m_p == '\\' && ++m_p == m_end)
                    return false;
                ++m_p;
            }
            if (m_p == m_end)
                return false;
            ++m_p;
        } else if (c == '[' || c == '{') {
            // Both kinds of bracket share one count, so "[}" also closes; the reader that gets the
            // span has to reject it.
            ++depth;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    } while (depth > 0);
    end = m_p;
    return true;
}

// Walks the grammar by hand first, because from_chars alone would take forms JSON forbids, such as
// "01" or "1.". The conversion then runs over exactly the characters walked. What follows the
// number is left for the caller to check.
bool JsonCursor::readNumber(double &number)
{
    skipSpace();
    const char *begin = m_p;
    const auto digits = [this] {
        const char *start = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p - start;
    };
    if (m_p < m_end && *m_p == '-')
        ++m_p;
    const char *integral = m_p;
    const qsizetype n = digits();
    // A leading zero must stand alone: "0" and "0.5" pass, "05" does not.
    if (n == 0 || (n > 1 && *integral == '0'))
        return false;
    if (m_p < m_end && *m_p == '.') {
        ++m_p;
        if (digits() == 0)
            return false;
    }
    if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
        ++m_p;
        if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
            ++m_p;
        if (digits() == 0)
            return false;
    }
    const auto [end, ec] = std::from_chars(begin, m_p, number);
    if (ec != std::errc() || end != m_p || !std::isfinite(number))
        return false;
    if (number == 0)
        number = 0; // "-0" reads as the general reader reads it
    return true;
}

// A string without escapes and beyond ASCII is decoded in one piece; with escapes, it is built
// stretch by stretch. For "a\nb" that is "a", the line break, then "b". These routes append, so
// text has to come in empty.
bool JsonCursor::readString(QString &text)
{
    skipSpace();
    if (m_p == m_end || *m_p != '"')
        return false;
    ++m_p;
    const char *begin = m_p;
    bool ascii = true;
    while (m_p < m_end && *m_p != '"' && *m_p != '\\') {
        const auto c = static_cast<unsigned char>(*m_p);
        if (c < 0x20)
            return false;
        ascii = ascii && c < 0x80;
        ++m_p;
    }
    if (m_p == m_end)
        return false;
    if (*m_p == '"' && ascii) { // the usual text: one allocation, no second pass
        text = QString::fromLatin1(begin, m_p - begin);
        ++m_p;
        return true;
    }
    if (!appendUtf8(text, begin, ascii))
        return false;
    // Reading *m_p is within bounds here because both ways into this test have already ruled out
    // the end.
    while (*m_p == '\\') {
        if (!readEscape(text))
            return false;
        begin = m_p;
        while (m_p < m_end && *m_p != '"' && *m_p != '\\') {
            if (static_cast<unsigned char>(*m_p) < 0x20)
                return false;
            ++m_p;
        }
        if (m_p == m_end || !appendUtf8(text, begin, false))
            return false;
    }
    ++m_p; // the closing quote
    return true;
}

bool JsonCursor::readAsciiString(QByteArrayView &text)
{
    skipSpace();
    if (m_p == m_end || *m_p != '"')
        return false;
    const char *begin = m_p + 1;
    const char *p = begin;
    // The scan uses a pointer of its own, so on failure the cursor still stands on the opening
    // quote and readString can take the same string.
    while (p < m_end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20 && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    if (p == m_end || *p != '"')
        return false;
    text = QByteArrayView(begin, p - begin);
    m_p = p + 1;
    return true;
}

bool JsonCursor::appendUtf8(QString &text, const char *begin, bool ascii)
{
    const QByteArrayView bytes(begin, m_p - begin);
    if (ascii) {
        text += QLatin1String(bytes.data(), bytes.size());
        return true;
    }
    // Checking each stretch alone is enough: quote and backslash are never part of a multi-byte
    // UTF-8 character, so a valid character is not split between stretches.
    if (!bytes.isValidUtf8())
        return false;
    text += QString::fromUtf8(bytes);
    return true;
}

bool JsonCursor::readEscape(QString &text)
{
    // The cursor stands on the backslash, and the character after it must exist before it is read.
    if (m_end - m_p < 2)
        return false;
    const char c = m_p[1];
    m_p += 2;
    switch (c) {
    case '"': text += QLatin1Char('"'); return true;
    case '\\': text += QLatin1Char('\\'); return true;
    case '/': text += QLatin1Char('/'); return true;
    case 'b': text += QLatin1Char('\b'); return true;
    case 'f': text += QLatin1Char('\f'); return true;
    case 'n': text += QLatin1Char('\n'); return true;
    case 'r': text += QLatin1Char('\r'); return true;
    case 't': text += QLatin1Char('\t'); return true;
    case 'u': break;
    default: return false;
    }
    char16_t unit = 0;
    if (!readHex(unit))
        return false;
    if (QChar::isLowSurrogate(unit))
        return false;
    if (QChar::isHighSurrogate(unit)) {
        char16_t low = 0;
        if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
            return false;
        m_p += 2;
        if (!readHex(low) || !QChar::isLowSurrogate(low))
            return false;
        text += QChar(unit);
        text += QChar(low);
        return true;
    }
    text += QChar(unit);
    return true;
}

bool JsonCursor::readHex(char16_t &unit)
{
    unsigned value = 0;
    if (m_end - m_p < 4)
        return false;
    const auto [end, ec] = std::from_chars(m_p, m_p + 4, value, 16);
    // All four characters must be hex digits: "00e9" gives 0xE9, while "12g4" stops after two and
    // fails.
    if (ec != std::errc() || end != m_p + 4)
        return false;
    unit = char16_t(value);
    m_p += 4;
    return true;
}
