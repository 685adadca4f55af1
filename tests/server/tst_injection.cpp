// Text crafted as SQL, sent through every string argument of every method and through every
// text field of a change packet, is only ever data: the call answers in the envelope, selects
// nothing it should not, and the schema and every row stay as they were.

#include "fixture.h"

#include <QTest>

using namespace Fixture;

namespace {

// Each fits some field width; wider ones are refused before any SQL runs, which is also fine.
const QStringList crafted{
    QStringLiteral("'"),
    QStringLiteral("';"),
    QStringLiteral("' --"),
    QStringLiteral("' OR 1=1--"),
    QStringLiteral("1' OR '1'='1"),
    QStringLiteral("';DELETE FROM IMPOSTO"),
    QStringLiteral("1);DROP TABLE FILIAL--"),
};

struct Signature {
    const char *method;
    QJsonArray arguments;  // honest values
    QVector<int> widths;   // of each argument
    int selecting = -1;    // the argument that chooses rows: crafted, it must select none
};

const Signature signatures[] = {
    {"GetRelacPorPart", {"Forncedor", "Cliente", "Filial"}, {10, 10, 10}},
    {"GetRelacPartImp", {"F", "7"}, {1, 21}, 1},
    {"GetCodImposto", {"01", "P", "F", "7"}, {2, 1, 1, 21}, 0},
    {"GetVdCodRece", {"01", "1708"}, {2, 4}, 1},
    {"GetCodFornecedor", {"1", "Não"}, {21, 3}, 0},
    {"GetCodCliente", {"1", "Não"}, {21, 3}, 0},
    {"GetCodFilial", {"0001", "Não"}, {4, 3}, 0},
    {"GetRelacPartAuto", {"01", "F", "_1_"}, {2, 1, 1000}},
    {"SetRelacPartAuto", {"02", "F", "_1_", "INS", "5979"}, {2, 1, 1000, 3, 4}},
};

} // namespace

class Injection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FIXTURE_START_SERVER(m_server); }
    void init() { reset(m_server->database()); }

    void throughArguments_data();
    void throughArguments();
    void throughListCodes_data();
    void throughListCodes();
    void throughPacketFields_data();
    void throughPacketFields();

private:
    void expectNothingChanged(const QString &method, const QJsonArray &arguments, bool selectsNothing);

    std::unique_ptr<TestServer> m_server;
};

void Injection::expectNothingChanged(const QString &method, const QJsonArray &arguments, bool selectsNothing)
{
    const QString before = snapshot(m_server->database());
    RpcClient client(*m_server);
    const RpcReply reply = client.call(method, arguments);
    QVERIFY2(reply.status == 200, qPrintable(reply.describe()));
    if (selectsNothing && reply.ok())
        QVERIFY2(reply.packet().rows.empty(), qPrintable(reply.describe()));
    QCOMPARE(snapshot(m_server->database()), before);
    QCOMPARE(client.call(QStringLiteral("GetRelacPorImp"), {}).packet().rows.size(), size_t(2));
}

void Injection::throughArguments_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonArray>("arguments");
    QTest::addColumn<bool>("selectsNothing");
    for (const Signature &signature : signatures) {
        for (int i = 0; i < signature.arguments.size(); ++i) {
            for (const QString &text : crafted) {
                if (text.size() > signature.widths.at(i))
                    continue;
                QJsonArray arguments = signature.arguments;
                arguments[i] = text;
                QTest::addRow("%s arg %d: %s", signature.method, i + 1, qPrintable(text))
                    << QString::fromLatin1(signature.method) << arguments << (i == signature.selecting);
            }
        }
    }
}

void Injection::throughArguments()
{
    QFETCH(QString, method);
    QFETCH(QJsonArray, arguments);
    QFETCH(bool, selectsNothing);
    expectNothingChanged(method, arguments, selectsNothing);
}

void Injection::throughListCodes_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonArray>("arguments");
    for (const QString &text : crafted) {
        const QString list = QStringLiteral("_1_%1_").arg(text);
        QTest::addRow("GetRelacPartAuto code %s", qPrintable(text)) << "GetRelacPartAuto" << QJsonArray{"01", "F", list};
        QTest::addRow("SetRelacPartAuto INS code %s", qPrintable(text))
            << "SetRelacPartAuto" << QJsonArray{"02", "F", QStringLiteral("_%1_").arg(text), "INS", "5979"};
        QTest::addRow("SetRelacPartAuto UPD code %s", qPrintable(text))
            << "SetRelacPartAuto" << QJsonArray{"01", "F", QStringLiteral("_%1_").arg(text), "UPD", "0588"};
    }
}

void Injection::throughListCodes()
{
    QFETCH(QString, method);
    QFETCH(QJsonArray, arguments);
    if (method == QLatin1String("GetRelacPartAuto")) {
        // Only the honest code comes back.
        const RpcReply reply = RpcClient(*m_server).call(method, arguments);
        QVERIFY2(reply.status == 200, qPrintable(reply.describe()));
        if (reply.ok())
            QCOMPARE(rowsOf(reply.packet()), (QList<QStringList>{{"1", "<null>"}}));
    }
    expectNothingChanged(method, arguments, false);
}

void Injection::throughPacketFields_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonObject>("packet");

    // Rows that match nothing stored, so that every variant is refused or changes nothing.
    struct Shape {
        const char *method;
        QVector<PacketField> fields;
        PacketRow harmless;
    };
    const Shape shapes[] = {
        {"SetRelacPorImp", PayloadFields::taxes(), {"09", "X", "1708"}},
        {"SetRelacPartImp", PayloadFields::relations(), {1.0, "09", "X", "1708", "F", "99", "", ""}},
        {"SetRelacPartImp", PayloadFields::participants(), {"Forncedor", "F", "X", "99", "", "", "99", "J", "1"}},
    };
    for (const Shape &shape : shapes) {
        for (int i = 0; i < shape.fields.size(); ++i) {
            if (shape.fields.at(i).type != FieldType::String)
                continue;
            for (const QString &text : crafted) {
                if (text.size() > shape.fields.at(i).size)
                    continue;
                PacketRow row = shape.harmless;
                row[i] = text;
                QTest::addRow("%s %s insert: %s", shape.method, qPrintable(shape.fields.at(i).name), qPrintable(text))
                    << QString::fromLatin1(shape.method) << changePacket(shape.fields, {insert(row)});
                QTest::addRow("%s %s delete: %s", shape.method, qPrintable(shape.fields.at(i).name), qPrintable(text))
                    << QString::fromLatin1(shape.method) << changePacket(shape.fields, {remove(row)});
            }
        }
    }
}

void Injection::throughPacketFields()
{
    QFETCH(QString, method);
    QFETCH(QJsonObject, packet);
    expectNothingChanged(method, {packet}, false);
}

QTEST_GUILESS_MAIN(Injection)
#include "tst_injection.moc"
