#pragma once
// The server's reply envelope with a data packet of text columns, {"ok":true,"payload":
// {"fields":[...],"rows":[...]}}, written byte for byte as the server writes it, from the
// database's own UTF-8 bytes: what a minimal program answering the same call would send.

#include "floor.h"

#include <QByteArray>
#include <utility>
#include <vector>

namespace Floor {

class EnvelopeWriter {
public:
    // The packet's text fields: name and size.
    explicit EnvelopeWriter(const std::vector<std::pair<const char *, int>> &fields);

    void beginRow();
    void cell(const Cell &cell);
    void text(const char *data, int size);
    void endRow();
    QByteArray finish();

private:
    QByteArray m_out;
    bool m_firstRow = true;
    bool m_firstCell = true;
};

} // namespace Floor
