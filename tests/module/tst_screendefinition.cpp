// A screen's stored data set fields against the fields of the server payload it loads: the
// definition of a field the server names, sizes or types otherwise stops the screen's creation
// with a text that shows both lists.
#include "dataset/clientdataset.h"
#include "screens/screendefinition.h"

#include <QTemporaryDir>
#include <QTest>

using Rcd52300::Internal::DefinitionError;
using Rcd52300::Internal::ScreenDefinition;

class TestScreenDefinition : public QObject {
    Q_OBJECT

private slots:
    void storedFieldsMustBeTheWireFields_data();
    void storedFieldsMustBeTheWireFields();

private:
    QTemporaryDir m_dir;
};

namespace {

const QVector<PacketField> wire{{QStringLiteral("CDIMPOSTO"), FieldType::String, 2},
                                {QStringLiteral("NRSEQ"), FieldType::Float, 0}};

} // namespace

void TestScreenDefinition::storedFieldsMustBeTheWireFields_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("error");

    const QString expected = QStringLiteral("não são os que o servidor envia (CDIMPOSTO 2, NRSEQ float)");
    QTest::newRow("the same") << QByteArray(R"([{"name": "CDIMPOSTO", "type": "string", "size": 2, "label": "Código"},
                                               {"name": "NRSEQ", "type": "float", "readOnly": true}])")
                              << QString();
    QTest::newRow("renamed") << QByteArray(R"([{"name": "CDIMP", "type": "string", "size": 2}, {"name": "NRSEQ", "type": "float"}])")
                             << QStringLiteral("os campos (CDIMP 2, NRSEQ float) ") + expected;
    QTest::newRow("resized") << QByteArray(R"([{"name": "CDIMPOSTO", "type": "string", "size": 3}, {"name": "NRSEQ", "type": "float"}])")
                             << QStringLiteral("os campos (CDIMPOSTO 3, NRSEQ float) ") + expected;
    QTest::newRow("another type") << QByteArray(R"([{"name": "CDIMPOSTO", "type": "string", "size": 2}, {"name": "NRSEQ", "type": "integer"}])")
                                  << QStringLiteral("os campos (CDIMPOSTO 2, NRSEQ integer) ") + expected;
    QTest::newRow("one missing") << QByteArray(R"([{"name": "CDIMPOSTO", "type": "string", "size": 2}])")
                                 << QStringLiteral("os campos (CDIMPOSTO 2) ") + expected;
    QTest::newRow("one more") << QByteArray(R"([{"name": "CDIMPOSTO", "type": "string", "size": 2}, {"name": "NRSEQ", "type": "float"},
                                               {"name": "X", "type": "float"}])")
                              << QStringLiteral("os campos (CDIMPOSTO 2, NRSEQ float, X float) ") + expected;
    QTest::newRow("another order") << QByteArray(R"([{"name": "NRSEQ", "type": "float"}, {"name": "CDIMPOSTO", "type": "string", "size": 2}])")
                                   << QStringLiteral("os campos (NRSEQ float, CDIMPOSTO 2) ") + expected;
}

void TestScreenDefinition::storedFieldsMustBeTheWireFields()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, error);

    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(QStringLiteral("frm.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"dataSets": {"cdsTeste": )" + stored + "}}");
    file.close();

    const ScreenDefinition definition(path);
    ClientDataSet dataSet;
    try {
        definition.defineFields(dataSet, QStringLiteral("cdsTeste"), wire);
    } catch (const DefinitionError &refused) {
        QCOMPARE(QString::fromUtf8(refused.what()),
                 QStringLiteral("Definição de tela inválida: %1: dataSets/cdsTeste: %2").arg(path, error));
        return;
    }
    QVERIFY2(error.isEmpty(), "the definition was taken");
    QCOMPARE(dataSet.fieldDefs(), wire);
    QCOMPARE(dataSet.fieldByName(QStringLiteral("CDIMPOSTO")).displayLabel(), QStringLiteral("Código"));
}

QTEST_GUILESS_MAIN(TestScreenDefinition)
#include "tst_screendefinition.moc"
