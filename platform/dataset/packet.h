#pragma once
// The wire form of a data set, shared by the client and the application server.
//
// A data packet is {"fields": [...], "rows": [[...], ...]}; a change packet has the same
// "fields" and, instead of "rows", "changes": [{"op": "insert"|"update"|"delete",
// "old": [...], "new": [...]}, ...] in the order the changes were made. Values are stored
// in row arrays in field order; JSON null is a null value (an invalid QVariant here).
//
// In memory a value is: QString for "string", double for "float", qint64 for "integer",
// QDateTime for "datetime" (ISO 8601 on the wire). Readers check every value against its
// field, so a packet that reaches a data set is well formed or is refused whole.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QVector>
#include <stdexcept>
#include <vector>

enum class FieldType { String, Float, Integer, DateTime };

QString fieldTypeName(FieldType type);

struct PacketField {
    QString name;
    FieldType type = FieldType::String;
    int size = 0; // characters, for String only; 0 elsewhere

    bool operator==(const PacketField &other) const = default;
};

using PacketRow = QVector<QVariant>;

struct DataPacket {
    QVector<PacketField> fields;
    std::vector<PacketRow> rows;

    int indexOf(const QString &fieldName) const;
};

struct Change {
    enum class Op { Insert, Update, Delete };
    Op op = Op::Insert;
    PacketRow oldValues; // empty for an insert
    PacketRow newValues; // empty for a delete
};

struct ChangePacket {
    QVector<PacketField> fields;
    std::vector<Change> changes;

    int indexOf(const QString &fieldName) const;
};

// Raised for any packet that does not follow the format; what() says where and why.
class PacketError : public std::runtime_error {
public:
    explicit PacketError(const QString &message);
    QString message() const;
};

namespace Packet {

QJsonObject toJson(const DataPacket &packet);
QJsonObject toJson(const ChangePacket &packet);
// The "fields" list of either packet.
QJsonArray fieldsToJson(const QVector<PacketField> &fields);

DataPacket dataFromJson(const QJsonValue &json);
ChangePacket changesFromJson(const QJsonValue &json);

// Bytes in and out, for callers that hold a whole packet as a document.
QByteArray toBytes(const DataPacket &packet);
DataPacket dataFromBytes(const QByteArray &bytes);

// Checks one value against its field and converts it to the in-memory form; throws
// PacketError naming the field. Used by the readers and by anyone building rows by hand.
QVariant valueFromJson(const PacketField &field, const QJsonValue &value);
QJsonValue valueToJson(const PacketField &field, const QVariant &value);

} // namespace Packet
