// The reply envelope read straight from the bytes must give exactly what reading it through a
// JSON document gives: the same reply, or the same failure in the same words.

#include "host/replyenvelope.h"

#include "../damagedbytes.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

QString render(const ServerReply &reply)
{
    QStringList out{reply.ok ? QStringLiteral("ok") : QStringLiteral("refused: ") + reply.error};
    if (!reply.payload)
        return out.join(u'|') + QStringLiteral("|no payload");
    const DataPacket payload = reply.payload->toDataPacket();
    for (const PacketField &f : payload.fields)
        out << QStringLiteral("%1:%2:%3").arg(f.name, fieldTypeName(f.type)).arg(f.size);
    for (const PacketRow &row : payload.rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << (v.isValid() ? QStringLiteral("%1(%2)").arg(v.toString(), QLatin1String(v.typeName())) : QStringLiteral("~"));
        out << cells.join(u',');
    }
    return out.join(u'|');
}

template <typename Read>
QString outcome(Read read)
{
    try {
        return render(read());
    } catch (const MalformedReply &e) {
        return QStringLiteral("malformed: ") + e.why();
    }
}

QByteArray goodReply()
{
    DataPacket p;
    p.fields = {{QStringLiteral("S"), FieldType::String, 4}, {QStringLiteral("F"), FieldType::Float, 0},
                {QStringLiteral("I"), FieldType::Integer, 0}};
    p.rows = {{QStringLiteral("a\"ç"), 1.5, qint64(-3)}, {QVariant(), 2e10, qint64(7)}};
    return "{\"ok\":true,\"payload\":" + Packet::toBytes(p) + "}";
}

} // namespace

class TestReplyEnvelope : public QObject {
    Q_OBJECT
private slots:
    void bothWaysAgree_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the server's own") << goodReply()
                                          << "ok|S:string:4|F:float:0|I:integer:0|a\"ç(QString),1.5(double),-3(qlonglong)|~,2e+10(double),7(qlonglong)";
        QTest::newRow("null payload") << QByteArray(R"({"ok":true,"payload":null})") << "ok|no payload";
        QTest::newRow("no payload") << QByteArray(R"({"ok":true})") << "ok|no payload";
        QTest::newRow("refusal") << QByteArray(R"({"ok":false,"error":"Imposto não cadastrado."})")
                                 << "refused: Imposto não cadastrado.|no payload";
        QTest::newRow("refusal with a text that is no text") << QByteArray(R"({"ok":false,"error":7})") << "refused: |no payload";
        QTest::newRow("a key escaped") << QByteArray("{\"o\\u006b\":true,\"payload\":null}") << "ok|no payload";
        QTest::newRow("ok twice") << QByteArray(R"({"ok":false,"ok":true,"payload":null})")
                                  << outcome([] { return ReplyEnvelope::readThroughDocument(R"({"ok":false,"ok":true,"payload":null})"); });
        QTest::newRow("raw control character in the error") << QByteArray("{\"ok\":false,\"error\":\"a\x01\"}")
                                                            << "refused: a\x01|no payload";
        QTest::newRow("invalid UTF-8 in the error") << QByteArray("{\"ok\":false,\"error\":\"\xff\"}")
                                                    << outcome([] { return ReplyEnvelope::readThroughDocument("{\"ok\":false,\"error\":\"\xff\"}"); });
        QTest::newRow("true cut short") << QByteArray(R"({"ok":tru})") << outcome([] { return ReplyEnvelope::readThroughDocument(R"({"ok":tru})"); });
    }
    void bothWaysAgree()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const QString quick = outcome([&] { return ReplyEnvelope::read(bytes); });
        QCOMPARE(quick, expected);
        QCOMPARE(quick, outcome([&] { return ReplyEnvelope::readThroughDocument(bytes); }));
    }

    void bothWaysAgreeOnDamagedBytes()
    {
        const QByteArray good = goodReply();
        const QByteArray alphabet = QByteArrayLiteral("\"\\[]{},:-+.eE0159 nultrfalsok\x01\xc3\xa7\xff");
        QRandomGenerator random(52300);
        for (int i = 0; i < 3000; ++i) {
            const QByteArray bytes = damaged(good, alphabet, random);
            const QString quick = outcome([&] { return ReplyEnvelope::read(bytes); });
            const QString general = outcome([&] { return ReplyEnvelope::readThroughDocument(bytes); });
            if (quick != general)
                QFAIL(qPrintable(QStringLiteral("%1\n quick:   %2\n general: %3").arg(QString::fromUtf8(bytes), quick, general)));
        }
    }
};

QTEST_GUILESS_MAIN(TestReplyEnvelope)
#include "tst_replyenvelope.moc"
