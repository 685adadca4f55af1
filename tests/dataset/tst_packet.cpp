// Data and change packets on the wire: written and read back unchanged, and every malformed
// packet refused whole with a clear error. The byte reader has a quick path of its own; each
// case is also read the general way (a QJsonDocument first) and both must agree.

#include "dataset/clientdataset.h"
#include "dataset/packet.h"

#include "../damagedbytes.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

namespace {

QString text(const QVariant &v) { return v.isValid() ? v.toString() : QStringLiteral("~"); }

QString render(const DataPacket &p)
{
    QStringList out;
    for (const PacketField &f : p.fields)
        out << QStringLiteral("%1:%2:%3").arg(f.name, fieldTypeName(f.type)).arg(f.size);
    for (const PacketRow &row : p.rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << QStringLiteral("%1(%2)").arg(text(v), QLatin1String(v.typeName() ? v.typeName() : "null"));
        out << cells.join(QLatin1Char(','));
    }
    return out.join(QLatin1Char('|'));
}

// The outcome of a read: the packet rendered, or the error text.
template <typename Read>
QString outcome(Read read)
{
    try {
        return render(read());
    } catch (const PacketError &e) {
        return QStringLiteral("error: ") + e.message();
    }
}

DataPacket readThroughDocument(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw PacketError(QStringLiteral("JSON malformado (posição %1): %2").arg(error.offset).arg(error.errorString()));
    return Packet::dataFromJson(document.isObject() ? QJsonValue(document.object()) : QJsonValue());
}

const QByteArray oneText = R"("fields":[{"name":"T","type":"string","size":6}])";

QByteArray withRows(const QByteArray &fields, const QByteArray &rows)
{
    return "{" + fields + R"(,"rows":)" + rows + "}";
}

} // namespace

class TestPacket : public QObject {
    Q_OBJECT
private slots:
    void roundTrip();
    void changePacketWireForm();
    void changePacketRoundTrip();
    void readBytes_data();
    void readBytes();
    void bothReadersAgreeOnDamagedBytes();
    void malformedChanges_data();
    void malformedChanges();
    void refusedBytesLeaveTheDataSetAlone();
};

void TestPacket::roundTrip()
{
    DataPacket p;
    p.fields = {{QStringLiteral("S"), FieldType::String, 5},
                {QStringLiteral("F"), FieldType::Float, 0},
                {QStringLiteral("I"), FieldType::Integer, 0},
                {QStringLiteral("D"), FieldType::DateTime, 0}};
    p.rows = {{QStringLiteral("ção\"\\"), 17.25, qint64(-9007199254740992LL), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123))},
              {QVariant(), QVariant(), QVariant(), QVariant()},
              {QString(), -0.5, qint64(0), QDateTime(QDate(1999, 1, 1), QTime(0, 0))}};
    const QByteArray bytes = Packet::toBytes(p);
    const DataPacket back = Packet::dataFromBytes(bytes);
    QCOMPARE(render(back), render(p));
    QCOMPARE(back.rows, p.rows);
    QCOMPARE(Packet::dataFromJson(Packet::toJson(p)).rows, p.rows);

    // Through a data set and out again, nothing changes either.
    ClientDataSet ds;
    ds.loadPacket(back);
    QCOMPARE(Packet::toBytes(ds.toPacket()), bytes);

    // An empty packet still carries its fields.
    p.rows.clear();
    QCOMPARE(render(Packet::dataFromBytes(Packet::toBytes(p))), render(p));
}

void TestPacket::changePacketWireForm()
{
    ClientDataSet ds;
    ds.addField(QStringLiteral("CDIMPOSTO"), FieldType::String, 2);
    ds.addField(QStringLiteral("NRSEQ"), FieldType::Float);
    DataPacket p;
    p.fields = ds.fieldDefs();
    p.rows = {{QStringLiteral("01"), 1.0}, {QStringLiteral("02"), 2.0}};
    ds.loadPacket(p);
    ds.edit();
    ds.fieldByName(QStringLiteral("NRSEQ")).setValue(5);
    ds.post();
    ds.append();
    ds.fieldByName(QStringLiteral("CDIMPOSTO")).setValue(QStringLiteral("03"));
    ds.post();
    ds.setRecNo(2);
    ds.deleteRecord();

    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "fields": [{"name": "CDIMPOSTO", "type": "string", "size": 2}, {"name": "NRSEQ", "type": "float"}],
        "changes": [{"op": "update", "old": ["01", 1], "new": ["01", 5]},
                    {"op": "insert", "new": ["03", null]},
                    {"op": "delete", "old": ["02", 2]}]})").object();
    QCOMPARE(Packet::toJson(ds.delta()), expected);
}

void TestPacket::changePacketRoundTrip()
{
    ChangePacket p;
    p.fields = {{QStringLiteral("A"), FieldType::String, 3}, {QStringLiteral("D"), FieldType::DateTime, 0}};
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
    p.changes = {{Change::Op::Insert, {}, {QStringLiteral("x"), when}},
                 {Change::Op::Update, {QStringLiteral("y"), QVariant()}, {QStringLiteral("yy"), when}},
                 {Change::Op::Delete, {QStringLiteral("z"), when}, {}}};
    const ChangePacket back = Packet::changesFromJson(Packet::toJson(p));
    QCOMPARE(back.fields, p.fields);
    QCOMPARE(back.changes.size(), p.changes.size());
    for (std::size_t i = 0; i < p.changes.size(); ++i) {
        QCOMPARE(back.changes[i].op, p.changes[i].op);
        QCOMPARE(back.changes[i].oldValues, p.changes[i].oldValues);
        QCOMPARE(back.changes[i].newValues, p.changes[i].newValues);
    }
}

void TestPacket::readBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected"); // the packet rendered, or the start of the error

    const QByteArray numbers = R"("fields":[{"name":"F","type":"float"},{"name":"I","type":"integer"}])";
    const QByteArray moment = R"("fields":[{"name":"D","type":"datetime"}])";

    // Read.
    QTest::newRow("compact") << withRows(oneText, R"([["abc"],[null]])") << "T:string:6|abc(QString)|~(null)";
    QTest::newRow("spaces everywhere") << QByteArray(" \n{ \"fields\" :\t[ {\"name\":\"T\",\"type\":\"string\",\"size\":6} ] ,\r\n \"rows\" : [ [ \"a\" ] , [ null ] ] } \n")
        << "T:string:6|a(QString)|~(null)";
    QTest::newRow("rows before fields") << QByteArray(R"({"rows":[["b"]],)" + oneText + "}") << "T:string:6|b(QString)";
    QTest::newRow("another key") << QByteArray("{" + oneText + R"(,"rows":[["c"]],"extra":{"x":[1]}})") << "T:string:6|c(QString)";
    QTest::newRow("no rows") << withRows(oneText, "[]") << "T:string:6";
    QTest::newRow("no fields") << withRows(R"("fields":[])", "[[]]") << "";
    QTest::newRow("escapes") << withRows(oneText, R"([["\"\\\/\b"],["\f\n\r\t"],["\u00e3\u0041"]])")
        << "T:string:6|\"\\/\b(QString)|\f\n\r\t(QString)|ãA(QString)";
    QTest::newRow("escaped pair of surrogates") << withRows(oneText, R"([["\ud83d\ude00!"]])") << "T:string:6|😀!(QString)";
    QTest::newRow("UTF-8 text") << withRows(oneText, "[[\"Razão\"],[\"a😀b\"]]") << "T:string:6|Razão(QString)|a😀b(QString)";
    QTest::newRow("size counts UTF-16 units") << withRows(oneText, R"([["ção\u00e7ãz"]])") << "T:string:6|çãoçãz(QString)";
    QTest::newRow("numbers") << withRows(numbers, R"([[0,-7],[-0,4.2e1],[17.5,1E+2],[2.5e-3,-0]])")
        << "F:float:0|I:integer:0|0(double),-7(qlonglong)|0(double),42(qlonglong)|17.5(double),100(qlonglong)|0.0025(double),0(qlonglong)";
    QTest::newRow("date and time") << withRows(moment, R"([["2024-03-01T10:20:30.123"],["2024-03-01T10:20:30"]])")
        << "D:datetime:0|2024-03-01T10:20:30.123(QDateTime)|2024-03-01T10:20:30.000(QDateTime)";
    // The general reader is lenient here, and the quick path must not be stricter.
    QTest::newRow("raw control character") << withRows(oneText, "[[\"a\x01\"]]") << "T:string:6|a\x01(QString)";
    QTest::newRow("unknown escape") << withRows(oneText, R"([["\x"]])") << "T:string:6|x(QString)";
    const QChar high(0xd800), low(0xdc00);
    QTest::newRow("lone surrogate escape") << withRows(oneText, R"([["\ud800"]])") << QStringLiteral("T:string:6|%1(QString)").arg(high);
    QTest::newRow("low surrogate first") << withRows(oneText, R"([["\udc00\ud800x"]])")
        << QStringLiteral("T:string:6|%1%2x(QString)").arg(low, high);
    QTest::newRow("numbers without digits on a side") << withRows(numbers, "[[1.,.5e1]]")
        << "F:float:0|I:integer:0|1(double),5(qlonglong)";

    // Refused.
    QTest::newRow("nothing") << QByteArray() << "error: Pacote de dados inválido: JSON malformado";
    QTest::newRow("not JSON") << QByteArray("rows") << "error: Pacote de dados inválido: JSON malformado";
    QTest::newRow("an array") << QByteArray("[]") << "error: Pacote de dados inválido: esperado um objeto";
    QTest::newRow("no field list") << QByteArray(R"({"rows":[]})") << "error: Pacote de dados inválido: pacote sem a lista \"fields\"";
    QTest::newRow("no row list") << QByteArray("{" + oneText + "}") << "error: Pacote de dados inválido: pacote sem a lista \"rows\"";
    QTest::newRow("rows not a list") << withRows(oneText, "{}") << "error: Pacote de dados inválido: pacote sem a lista \"rows\"";
    QTest::newRow("a row not a list") << withRows(oneText, R"(["a"])") << "error: Pacote de dados inválido: rows: linha não é uma lista";
    QTest::newRow("short row") << withRows(numbers, "[[1]]") << "error: Pacote de dados inválido: rows: linha com 1 valores para 2 campos";
    QTest::newRow("long row") << withRows(oneText, R"([["a","b"]])") << "error: Pacote de dados inválido: rows: linha com 2 valores para 1 campos";
    QTest::newRow("text too long") << withRows(oneText, R"([["abcdefg"]])") << "error: Pacote de dados inválido: campo T aceita no máximo 6 caracteres";
    QTest::newRow("number for text") << withRows(oneText, "[[1]]") << "error: Pacote de dados inválido: campo T espera texto";
    QTest::newRow("true for text") << withRows(oneText, "[[true]]") << "error: Pacote de dados inválido: campo T espera texto";
    QTest::newRow("list for text") << withRows(oneText, R"([[["a"]]])") << "error: Pacote de dados inválido: campo T espera texto";
    QTest::newRow("text for number") << withRows(numbers, R"([["1",1]])") << "error: Pacote de dados inválido: campo F espera número";
    QTest::newRow("fraction for integer") << withRows(numbers, "[[1,1.5]]") << "error: Pacote de dados inválido: campo I espera número inteiro";
    QTest::newRow("integer past 2^53") << withRows(numbers, "[[1,1e300]]") << "error: Pacote de dados inválido: campo I espera número inteiro";
    QTest::newRow("not a date") << withRows(moment, R"([["ontem"]])") << "error: Pacote de dados inválido: campo D espera data e hora ISO 8601";
    QTest::newRow("number for a date") << withRows(moment, "[[20240301]]") << "error: Pacote de dados inválido: campo D espera data e hora ISO 8601";
    QTest::newRow("unknown type") << withRows(R"("fields":[{"name":"X","type":"blob"}])", "[]") << "error: Pacote de dados inválido: tipo de campo desconhecido: \"blob\"";
    QTest::newRow("text without size") << withRows(R"("fields":[{"name":"X","type":"string"}])", "[]") << "error: Pacote de dados inválido: campo X sem tamanho válido";
    QTest::newRow("size not whole") << withRows(R"("fields":[{"name":"X","type":"string","size":1.5}])", "[]") << "error: Pacote de dados inválido: campo X sem tamanho válido";
    QTest::newRow("field twice") << withRows(R"("fields":[{"name":"X","type":"float"},{"name":"X","type":"float"}])", "[]")
        << "error: Pacote de dados inválido: campo repetido: X";
    QTest::newRow("field without name") << withRows(R"("fields":[{"type":"float"}])", "[]") << "error: Pacote de dados inválido: definição de campo sem nome ou tipo";

    // Refused by the JSON grammar: whatever the quick path does, the general error stands.
    const QString malformed = QStringLiteral("error: Pacote de dados inválido: JSON malformado");
    const QList<QByteArray> broken{
        "[[\"\xff\"]]", "[[\"\xc0\xaf\"]]", "[[\"\xed\xa0\x80\"]]", R"([["\u12"]])",
        "[[\"abc]]", "[[01]]", "[[-]]", "[[+1]]", "[[1e]]", "[[NaN]]", "[[Infinity]]",
        "[[nul]]", R"([["a",]])", R"([["a"],])", R"([["a"])", "[[\"a\"]] x"};
    for (const QByteArray &rows : broken)
        QTest::addRow("grammar %s", rows.toPercentEncoding().constData()) << withRows(oneText, rows) << malformed;
    QTest::newRow("grammar: garbage after the packet") << (withRows(oneText, "[]") + " {}") << malformed;
    QTest::newRow("grammar: cut short") << withRows(oneText, "[[\"a\"]]").chopped(1) << malformed;
    QTest::newRow("grammar: backslash at the end of a field name")
        << QByteArray(R"({"fields":[{"name":"T\)") << malformed;
}

void TestPacket::readBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    const QString read = outcome([&] { return Packet::dataFromBytes(bytes); });
    if (expected.startsWith(QLatin1String("error: ")))
        QVERIFY2(read.startsWith(expected), qPrintable(read));
    else
        QCOMPARE(read, expected);
    QCOMPARE(read, outcome([&] { return readThroughDocument(bytes); }));
}

void TestPacket::bothReadersAgreeOnDamagedBytes()
{
    DataPacket p;
    p.fields = {{QStringLiteral("S"), FieldType::String, 4}, {QStringLiteral("F"), FieldType::Float, 0},
                {QStringLiteral("I"), FieldType::Integer, 0}, {QStringLiteral("D"), FieldType::DateTime, 0}};
    p.rows = {{QStringLiteral("a\"ç"), 1.5, qint64(-3), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))},
              {QVariant(), 2e10, qint64(7), QVariant()}};
    const QByteArray good = Packet::toBytes(p);
    // Bytes that matter to the grammar, so most damage lands on something the readers decide.
    const QByteArray alphabet = QByteArrayLiteral("\"\\[]{},:-+.eE0159 nult\x01\xc3\xa7\xff");
    QRandomGenerator random(20240229);
    for (int i = 0; i < 3000; ++i) {
        const QByteArray bytes = damaged(good, alphabet, random);
        const QString quick = outcome([&] { return Packet::dataFromBytes(bytes); });
        const QString general = outcome([&] { return readThroughDocument(bytes); });
        if (quick != general)
            QFAIL(qPrintable(QStringLiteral("%1\n quick:   %2\n general: %3").arg(QString::fromUtf8(bytes), quick, general)));
    }
}

void TestPacket::malformedChanges_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    const QByteArray fields = R"("fields":[{"name":"T","type":"string","size":2}])";
    const auto changes = [&](const QByteArray &list) { return "{" + fields + R"(,"changes":)" + list + "}"; };
    QTest::newRow("no change list") << QByteArray("{" + fields + "}") << "pacote sem a lista \"changes\"";
    QTest::newRow("change not an object") << changes("[1]") << "alteração inválida";
    QTest::newRow("unknown operation") << changes(R"([{"op":"upsert","new":["a"]}])") << "operação desconhecida: \"upsert\"";
    QTest::newRow("no operation") << changes(R"([{"new":["a"]}])") << "operação desconhecida: \"\"";
    QTest::newRow("insert with old values") << changes(R"([{"op":"insert","old":["a"],"new":["a"]}])") << "alteração \"insert\" com valores fora do formato";
    QTest::newRow("update without old values") << changes(R"([{"op":"update","new":["a"]}])") << "alteração \"update\" com valores fora do formato";
    QTest::newRow("delete with new values") << changes(R"([{"op":"delete","old":["a"],"new":["a"]}])") << "alteração \"delete\" com valores fora do formato";
    QTest::newRow("value too long") << changes(R"([{"op":"delete","old":["abc"]}])") << "campo T aceita no máximo 2 caracteres";
    QTest::newRow("short values") << changes(R"([{"op":"insert","new":[]}])") << "new: linha com 0 valores para 1 campos";
}

void TestPacket::malformedChanges()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);

    const QJsonDocument document = QJsonDocument::fromJson(json);
    QVERIFY(document.isObject());
    try {
        Packet::changesFromJson(document.object());
        QFAIL("accepted");
    } catch (const PacketError &e) {
        QCOMPARE(e.message(), QStringLiteral("Pacote de dados inválido: ") + error);
    }
}

void TestPacket::refusedBytesLeaveTheDataSetAlone()
{
    ClientDataSet ds;
    ds.loadPacket(Packet::dataFromBytes(withRows(oneText, R"([["a"],["b"]])")));
    ds.last();
    int resets = 0;
    connect(&ds, &ClientDataSet::rowsReset, this, [&] { ++resets; });
    // Good rows, then one that does not fit: nothing of it may arrive.
    QVERIFY_THROWS_EXCEPTION(PacketError, ds.loadPacket(Packet::dataFromBytes(withRows(oneText, R"([["c"],["d"],["toolong"]])"))));
    QCOMPARE(resets, 0);
    QCOMPARE(ds.recordCount(), 2);
    QCOMPARE(ds.recNo(), 2);
    QCOMPARE(ds.fieldByName(QStringLiteral("T")).asString(), QStringLiteral("b"));
}

QTEST_GUILESS_MAIN(TestPacket)
#include "tst_packet.moc"
