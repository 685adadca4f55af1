#include "envelopewriter.h"

namespace Floor {

EnvelopeWriter::EnvelopeWriter(const std::vector<std::pair<const char *, int>> &fields)
{
    m_out.reserve(1 << 20);
    m_out += "{\"ok\":true,\"payload\":{\"fields\":[";
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i)
            m_out += ',';
        m_out += "{\"name\":\"";
        m_out += fields[i].first;
        m_out += "\",\"size\":" + QByteArray::number(fields[i].second) + ",\"type\":\"string\"}";
    }
    m_out += "],\"rows\":[";
}

void EnvelopeWriter::beginRow()
{
    m_out += m_firstRow ? "[" : ",[";
    m_firstRow = false;
    m_firstCell = true;
}

void EnvelopeWriter::cell(const Cell &cell)
{
    if (cell.null) {
        if (!m_firstCell)
            m_out += ',';
        m_firstCell = false;
        m_out += "null";
        return;
    }
    text(cell.data, cell.size);
}

// Quotes and backslashes escaped, control characters as \u00XX, the rest as UTF-8.
void EnvelopeWriter::text(const char *data, int size)
{
    static const char hex[] = "0123456789abcdef";
    if (!m_firstCell)
        m_out += ',';
    m_firstCell = false;
    m_out += '"';
    for (int i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c == '"' || c == '\\') {
            m_out += '\\';
            m_out += char(c);
        } else if (c < 0x20) {
            m_out += "\\u00";
            m_out += hex[c >> 4];
            m_out += hex[c & 0xf];
        } else {
            m_out += char(c);
        }
    }
    m_out += '"';
}

void EnvelopeWriter::endRow() { m_out += ']'; }

QByteArray EnvelopeWriter::finish()
{
    m_out += "]}}";
    return std::move(m_out);
}

} // namespace Floor
