/*
 * Translates data and change packets between their C++ form and JSON, and refuses input that
 * breaks the format with a PacketError. Reading a packet starts with its field list, whose count
 * and types then check the rows, since row values are matched to fields by position alone. Data
 * packets also have a byte form: toBytes streams rows through a writer, and dataFromBytes tries
 * the fast reader before the general one. Both readers have to apply the same limits, or the
 * result would depend on which of them took the packet.
 */
#include "dataset/packet.h"

#include "dataset/fastdatareader.h"
#include "dataset/packetwriter.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <optional>

namespace {

// Names match exactly, including case, and must stay the ones fieldTypeName writes, or packets
// written here could not be read back.
FieldType typeFromName(const QString &name)
{
    if (name == QLatin1String("string")) return FieldType::String;
    if (name == QLatin1String("float")) return FieldType::Float;
    if (name == QLatin1String("integer")) return FieldType::Integer;
    if (name == QLatin1String("datetime")) return FieldType::DateTime;
    throw PacketError(QStringLiteral("tipo de campo desconhecido: \"%1\"").arg(name));
}

QJsonObject packetObject(const QJsonValue &json)
{
    if (!json.isObject())
        throw PacketError(QStringLiteral("esperado um objeto"));
    return json.toObject();
}

QJsonArray listIn(const QJsonObject &packet, const char *name)
{
    const QJsonValue value = packet.value(QLatin1String(name));
    // A missing key yields an undefined value, which is not an array, so absent and mistyped lists
    // give the same error.
    if (!value.isArray())
        throw PacketError(QStringLiteral("pacote sem a lista \"%1\"").arg(QLatin1String(name)));
    return value.toArray();
}

// Fields keep the order of the list, as rows depend on it. One bad definition refuses the whole
// packet, and the first problem met is the one reported.
QVector<PacketField> fieldsFromJson(const QJsonObject &object)
{
    const QJsonArray array = listIn(object, "fields");
    QVector<PacketField> fields;
    fields.reserve(array.size());
    // A packet comes from a peer and may hold millions of fields: finding a repeated name
    // must not cost a pass over the fields seen so far.
    QSet<QString> names;
    names.reserve(array.size());
    for (const QJsonValue &item : array) {
        if (!item.isObject())
            throw PacketError(QStringLiteral("definição de campo inválida"));
        const QJsonObject def = item.toObject();
        const QJsonValue name = def.value(QLatin1String("name"));
        const QJsonValue type = def.value(QLatin1String("type"));
        if (!name.isString() || name.toString().isEmpty() || !type.isString())
            throw PacketError(QStringLiteral("definição de campo sem nome ou tipo"));
        // The size stays 0 for types other than string, and a "size" given for them is ignored.
        PacketField field{name.toString(), typeFromName(type.toString()), 0};
        if (names.contains(field.name))
            throw PacketError(QStringLiteral("campo repetido: %1").arg(field.name));
        names.insert(field.name);
        if (field.type == FieldType::String) {
            const QJsonValue size = def.value(QLatin1String("size"));
            const double s = size.toDouble(-1);
            // The range is tested before the cast to int. 40 passes; 0, 40.5, 1000001 and a size
            // sent as text are refused.
            if (!size.isDouble() || s < 1 || s > 1000000 || s != std::floor(s))
                throw PacketError(QStringLiteral("campo %1 sem tamanho válido").arg(field.name));
            field.size = int(s);
        }
        fields.append(field);
    }
    return fields;
}

} // namespace

QJsonArray Packet::fieldsToJson(const QVector<PacketField> &fields)
{
    QJsonArray array;
    for (const PacketField &f : fields) {
        QJsonObject def{{QStringLiteral("name"), f.name}, {QStringLiteral("type"), fieldTypeName(f.type)}};
        // Written just for strings, the one type for which fieldsFromJson asks for a size.
        if (f.type == FieldType::String)
            def.insert(QStringLiteral("size"), f.size);
        array.append(def);
    }
    return array;
}

namespace {

// The text in what tells the error which list the row came from: "rows", "old" or "new".
PacketRow rowFromJson(const QVector<PacketField> &fields, const QJsonValue &value, const char *what)
{
    if (!value.isArray())
        throw PacketError(QStringLiteral("%1: linha não é uma lista").arg(QLatin1String(what)));
    const QJsonArray array = value.toArray();
    // A short row is not padded: without names beside the values, nothing would show which one is
    // missing.
    if (array.size() != fields.size())
        throw PacketError(QStringLiteral("%1: linha com %2 valores para %3 campos")
                              .arg(QLatin1String(what)).arg(array.size()).arg(fields.size()));
    PacketRow row;
    row.reserve(fields.size());
    for (qsizetype i = 0; i < fields.size(); ++i)
        row.append(Packet::valueFromJson(fields[i], array[i]));
    return row;
}

// Writes one value per field whatever the row's length: with 3 fields, a row of one value gives
// that value and two nulls, and values beyond the fields are left out. This keeps the count
// rowFromJson insists on.
QJsonArray rowToJson(const QVector<PacketField> &fields, const PacketRow &row)
{
    QJsonArray array;
    for (qsizetype i = 0; i < fields.size(); ++i)
        array.append(Packet::valueToJson(fields[i], i < row.size() ? row[i] : QVariant()));
    return array;
}

// A plain pass with exact, case-sensitive comparison, giving -1 when no name matches. Code that
// needs the same column for many rows does better to look it up once.
int indexIn(const QVector<PacketField> &fields, const QString &name)
{
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields[i].name == name)
            return int(i);
    return -1;
}

} // namespace

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::String: return QStringLiteral("string");
    case FieldType::Float: return QStringLiteral("float");
    case FieldType::Integer: return QStringLiteral("integer");
    case FieldType::DateTime: return QStringLiteral("datetime");
    }
    return QString();
}

int DataPacket::indexOf(const QString &fieldName) const { return indexIn(fields, fieldName); }
int ChangePacket::indexOf(const QString &fieldName) const { return indexIn(fields, fieldName); }

// The prefix is added here, so callers pass just the detail. The text is held as UTF-8, which
// message() turns back into a QString.
PacketError::PacketError(const QString &message)
    : std::runtime_error(QStringLiteral("Pacote de dados inválido: %1").arg(message).toStdString())
{
}

QString PacketError::message() const { return QString::fromStdString(what()); }

namespace Packet {

// Null is accepted for every type, before the type is looked at. Nothing is converted between
// types: a number sent as the text "12" is refused for a numeric field.
QVariant valueFromJson(const PacketField &field, const QJsonValue &value)
{
    if (value.isNull())
        return QVariant();
    switch (field.type) {
    case FieldType::String: {
        if (!value.isString())
            throw PacketError(QStringLiteral("campo %1 espera texto").arg(field.name));
        QString text = value.toString();
        // The limit counts UTF-16 units, as QString::size() does, so a character beyond 16 bits
        // counts as two.
        if (text.size() > field.size)
            throw PacketError(QStringLiteral("campo %1 aceita no máximo %2 caracteres")
                                  .arg(field.name).arg(field.size));
        return text;
    }
    case FieldType::Float:
        if (!value.isDouble())
            throw PacketError(QStringLiteral("campo %1 espera número").arg(field.name));
        return value.toDouble();
    case FieldType::Integer: {
        const double d = value.toDouble();
        // Beyond 2^53 a JSON number no longer holds an exact integer.
        if (!value.isDouble() || d != std::floor(d) || std::fabs(d) > 9007199254740992.0)
            throw PacketError(QStringLiteral("campo %1 espera número inteiro").arg(field.name));
        return qint64(d);
    }
    case FieldType::DateTime: {
        // toString() gives an empty text for a value that is not a string, so parsing before the
        // type test does no harm.
        const QDateTime dt = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        if (!value.isString() || !dt.isValid())
            throw PacketError(QStringLiteral("campo %1 espera data e hora ISO 8601").arg(field.name));
        return dt;
    }
    }
    return QVariant();
}

QJsonValue valueToJson(const PacketField &field, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue(QJsonValue::Null);
    switch (field.type) {
    case FieldType::String: return value.toString();
    case FieldType::Float: return value.toDouble();
    // JSON numbers are doubles here, so integers are exact up to 2^53, the limit valueFromJson
    // sets when reading.
    case FieldType::Integer: return double(value.toLongLong());
    // Milliseconds are written because valueFromJson reads them, so a moment keeps them on a round
    // trip.
    case FieldType::DateTime: return value.toDateTime().toString(Qt::ISODateWithMs);
    }
    return QJsonValue(QJsonValue::Null);
}

QJsonObject toJson(const DataPacket &packet)
{
    QJsonArray rows;
    for (const PacketRow &row : packet.rows)
        rows.append(rowToJson(packet.fields, row));
    return {{QStringLiteral("fields"), fieldsToJson(packet.fields)}, {QStringLiteral("rows"), rows}};
}

QJsonObject toJson(const ChangePacket &packet)
{
    QJsonArray changes;
    for (const Change &change : packet.changes) {
        QJsonObject item;
        // Each operation writes just the sides that changesFromJson demands for it; an extra or
        // absent side would have the packet refused.
        switch (change.op) {
        case Change::Op::Insert:
            item.insert(QStringLiteral("op"), QStringLiteral("insert"));
            item.insert(QStringLiteral("new"), rowToJson(packet.fields, change.newValues));
            break;
        case Change::Op::Update:
            item.insert(QStringLiteral("op"), QStringLiteral("update"));
            item.insert(QStringLiteral("old"), rowToJson(packet.fields, change.oldValues));
            item.insert(QStringLiteral("new"), rowToJson(packet.fields, change.newValues));
            break;
        case Change::Op::Delete:
            item.insert(QStringLiteral("op"), QStringLiteral("delete"));
            item.insert(QStringLiteral("old"), rowToJson(packet.fields, change.oldValues));
            break;
        }
        changes.append(item);
    }
    return {{QStringLiteral("fields"), fieldsToJson(packet.fields)}, {QStringLiteral("changes"), changes}};
}

DataPacket dataFromJson(const QJsonValue &json)
{
    const QJsonObject object = packetObject(json);
    DataPacket packet;
    // The fields have to be read before the rows, which are checked against their count and types.
    packet.fields = fieldsFromJson(object);
    const QJsonArray rows = listIn(object, "rows");
    packet.rows.reserve(rows.size());
    for (const QJsonValue &row : rows)
        packet.rows.push_back(rowFromJson(packet.fields, row, "rows"));
    return packet;
}

ChangePacket changesFromJson(const QJsonValue &json)
{
    const QJsonObject object = packetObject(json);
    ChangePacket packet;
    packet.fields = fieldsFromJson(object);
    const QJsonArray changes = listIn(object, "changes");
    packet.changes.reserve(changes.size());
    for (const QJsonValue &item : changes) {
        if (!item.isObject())
            throw PacketError(QStringLiteral("alteração inválida"));
        // This object is the single change and hides the packet's object of the same name until
        // the end of the loop body.
        const QJsonObject object = item.toObject();
        // A missing or non-text "op" becomes an empty text and ends in the unknown-operation
        // error.
        const QString op = object.value(QLatin1String("op")).toString();
        Change change;
        if (op == QLatin1String("insert")) {
            change.op = Change::Op::Insert;
        } else if (op == QLatin1String("update")) {
            change.op = Change::Op::Update;
        } else if (op == QLatin1String("delete")) {
            change.op = Change::Op::Delete;
        } else {
            throw PacketError(QStringLiteral("operação desconhecida: \"%1\"").arg(op));
        }
        const bool wantsOld = change.op != Change::Op::Insert;
        const bool wantsNew = change.op != Change::Op::Delete;
        // The keys must match the operation exactly. An insert has wantsOld false and wantsNew
        // true, so one that carries "old" is refused even if that is null.
        if (object.contains(QLatin1String("old")) != wantsOld || object.contains(QLatin1String("new")) != wantsNew)
            throw PacketError(QStringLiteral("alteração \"%1\" com valores fora do formato").arg(op));
        if (wantsOld)
            change.oldValues = rowFromJson(packet.fields, object.value(QLatin1String("old")), "old");
        if (wantsNew)
            change.newValues = rowFromJson(packet.fields, object.value(QLatin1String("new")), "new");
        packet.changes.push_back(std::move(change));
    }
    return packet;
}

QByteArray toBytes(const DataPacket &packet)
{
    // For a large packet, building a QJsonDocument first costs several times the writing.
    QByteArray out;
    // A rough guess to spare regrowth, not a limit: 1000 rows of 5 fields reserve 64 + 1000 * (2 +
    // 60) = 62064 bytes, and longer content makes the array grow.
    out.reserve(64 + qsizetype(packet.rows.size()) * (2 + 12 * packet.fields.size()));
    PacketWriter writer(out, packet.fields);
    for (const PacketRow &row : packet.rows) {
        writer.beginRow();
        // Every field gets a value call, with null for those a short row lacks, so the written row
        // matches the field list as it does in rowToJson.
        for (qsizetype i = 0; i < packet.fields.size(); ++i)
            writer.value(i < row.size() ? row[i] : QVariant());
        writer.endRow();
    }
    writer.finish();
    return out;
}

DataPacket dataFromBytes(const QByteArray &bytes)
{
    JsonCursor cursor(bytes);
    const std::optional<CompactPacket> packet = FastDataReader(cursor).read();
    // The fast reader stops just past the packet, so the end is checked here. Anything but white
    // space after it sends the bytes to the general parser.
    if (packet && cursor.atEnd())
        return packet->toDataPacket();
    // The general route starts over from the whole bytes, not from where the cursor stopped, so
    // error positions count from the start of the packet.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw PacketError(QStringLiteral("JSON malformado (posição %1): %2")
                              .arg(error.offset).arg(error.errorString()));
    // A top-level array is valid JSON but no packet; it is passed on as null so that packetObject
    // refuses it with its own message.
    return dataFromJson(document.isObject() ? QJsonValue(document.object()) : QJsonValue());
}

} // namespace Packet
