#pragma once
// A screen's stored definition: the JSON file kept beside its .ui and compiled in as a
// resource. It holds what the code must not restate: the fields of each data set (name,
// type, size, display label, visibility, read-only flag), the message tables as their
// "key|text" lines, the query texts line by line with their parameters and fields, the
// columns and options of each grid, the buttons a screen adds to its base's bars, and a few screen-wide values ("screenCode", ...).
//
// Every accessor names the entry it wants; an entry that is missing or malformed throws
// DefinitionError naming it, so a broken definition stops the screen's creation with a
// readable text instead of leaving a half-defined screen.

#include "dataset/packet.h"
#include "widgets/storedwidths.h"

#include <QJsonObject>
#include <QString>
#include <stdexcept>

class QAbstractButton;
class QFont;
class ClientDataSet;
class DBGrid;
class TADOIBQuery;
class TMessages;

namespace Rcd52300::Internal {

class DefinitionError : public std::runtime_error {
public:
    explicit DefinitionError(const QString &text);
};

class ScreenDefinition {
public:
    // Reads the definition at path (a resource path such as ":/Cli_rcd52300/frm.json").
    explicit ScreenDefinition(const QString &path);

    // A top-level text.
    QString text(const QString &key) const;

    // Defines the data set's fields (it must be closed and without fields) from
    // "dataSets"/name. They must be wireFields, the fields of the server payload the data set
    // loads, in their order, with their types and sizes: a field the server renamed or resized
    // stops the screen's creation instead of showing as an empty column.
    void defineFields(ClientDataSet &dataSet, const QString &name, const QVector<PacketField> &wireFields) const;
    // The "key|text" lines of "messages"/name.
    void fillMessages(TMessages &table, const QString &name) const;
    // SQL lines, parameters in their declared order, and the fields of the query's rows,
    // from "queries"/name.
    void fillQuery(TADOIBQuery &query, const QString &name) const;
    // Columns (field, width scaled to the grid's font, read-only, pick list) and options of
    // "grids"/name. The grid's data source must already carry the data set, so each column
    // finds its field.
    void setupGrid(DBGrid &grid, const QString &name) const;
    // Text, hint and visibility of "buttons"/name.
    void setupButton(QAbstractButton &button, const QString &name) const;

    // The scale from the stored pixel sizes to a font.
    StoredWidths storedWidths(const QFont &runningFont) const;

private:
    QJsonObject entry(const QString &section, const QString &name) const;

    QString m_path;
    QJsonObject m_root;
};

} // namespace Rcd52300::Internal
