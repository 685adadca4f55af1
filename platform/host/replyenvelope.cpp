#include "host/replyenvelope.h"

#include "dataset/fastdatareader.h"

#include <QJsonDocument>
#include <QJsonObject>

MalformedReply::MalformedReply(const QString &why) : std::runtime_error(why.toStdString()) {}

QString MalformedReply::why() const { return QString::fromStdString(what()); }

namespace {

// Each member at most once, "ok" a boolean, "error" a text and "payload" null or a packet the
// quick reader takes; nullopt for anything else.
std::optional<ServerReply> quickRead(const QByteArray &bytes)
{
    JsonCursor in(bytes);
    if (!in.skip('{'))
        return std::nullopt;
    ServerReply reply;
    bool haveOk = false, haveError = false, havePayload = false;
    if (!in.skip('}')) {
        do {
            QString name;
            if (!in.readString(name) || !in.skip(':'))
                return std::nullopt;
            if (name == QLatin1String("ok") && !haveOk) {
                haveOk = true;
                if (in.literal("true"))
                    reply.ok = true;
                else if (!in.literal("false"))
                    return std::nullopt;
            } else if (name == QLatin1String("error") && !haveError) {
                haveError = true;
                if (!in.readString(reply.error))
                    return std::nullopt;
            } else if (name == QLatin1String("payload") && !havePayload) {
                havePayload = true;
                if (!in.literal("null") && !(reply.payload = FastDataReader(in).read()))
                    return std::nullopt;
            } else {
                return std::nullopt;
            }
        } while (in.skip(','));
        if (!in.skip('}'))
            return std::nullopt;
    }
    if (!in.atEnd() || !haveOk)
        return std::nullopt;
    if (!reply.ok)
        reply.payload.reset();
    else
        reply.error.clear();
    return reply;
}

} // namespace

namespace ReplyEnvelope {

ServerReply read(const QByteArray &bytes)
{
    if (std::optional<ServerReply> reply = quickRead(bytes))
        return std::move(*reply);
    return readThroughDocument(bytes);
}

ServerReply readThroughDocument(const QByteArray &bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (!document.isObject())
        throw MalformedReply(parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                          : QStringLiteral("não é um objeto JSON"));
    const QJsonObject envelope = document.object();
    if (!envelope.value(QLatin1String("ok")).isBool())
        throw MalformedReply(QStringLiteral("falta o campo \"ok\""));

    ServerReply result;
    result.ok = envelope.value(QLatin1String("ok")).toBool();
    if (!result.ok) {
        result.error = envelope.value(QLatin1String("error")).toString();
        return result;
    }
    const QJsonValue payload = envelope.value(QLatin1String("payload"));
    if (!payload.isNull() && !payload.isUndefined()) {
        try {
            result.payload = CompactPacket(Packet::dataFromJson(payload));
        } catch (const PacketError &e) {
            throw MalformedReply(e.message());
        }
    }
    return result;
}

} // namespace ReplyEnvelope
