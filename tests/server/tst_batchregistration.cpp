// Batch registration through HTTP: which participants a list string selects
// (GetRelacPartAuto) and what SetRelacPartAuto "INS" and "UPD" register.

#include "fixture.h"

#include <QSqlQuery>
#include <QTest>

using namespace Fixture;

class BatchRegistration : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FIXTURE_START_SERVER(m_server); }
    void init() { reset(m_server->database()); }

    void listSelectsWholeCodes_data();
    void listSelectsWholeCodes();
    void codesWithSpecialCharactersMatchExactly();
    void refusesMalformedLists_data();
    void refusesMalformedLists();
    void registers_data();
    void registers();
    void refusesBadRegistration_data();
    void refusesBadRegistration();
    void largeBatchLeavesStatisticsCurrent_data();
    void largeBatchLeavesStatisticsCurrent();
    void readsEveryRowOfALongAnswer();

private:
    QList<QStringList> classify(const QString &tax, const QString &type, const QString &list)
    {
        const RpcReply reply = RpcClient(*m_server).call(QStringLiteral("GetRelacPartAuto"), {tax, type, list});
        if (!reply.ok())
            return {{reply.describe()}};
        return rowsOf(reply.packet());
    }

    std::unique_ptr<TestServer> m_server;
};

void BatchRegistration::listSelectsWholeCodes_data()
{
    QTest::addColumn<QString>("tax");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QList<QStringList>>("rows");

    QTest::newRow("every supplier") << "01" << "F" << "_"
        << QList<QStringList>{{"1", "<null>"}, {"12", "8045"}, {"2", "<null>"}, {"7", "1708"}};
    QTest::newRow("1 never selects 12") << "01" << "F" << "_1_" << QList<QStringList>{{"1", "<null>"}};
    QTest::newRow("12 alone") << "01" << "F" << "_12_" << QList<QStringList>{{"12", "8045"}};
    QTest::newRow("unknown codes left out, by code") << "01" << "F" << "_7_99_1_"
        << QList<QStringList>{{"1", "<null>"}, {"7", "1708"}};
    QTest::newRow("a code listed twice once") << "01" << "F" << "_1_1_" << QList<QStringList>{{"1", "<null>"}};
    QTest::newRow("nothing chosen") << "01" << "F" << "" << QList<QStringList>{};
    QTest::newRow("customers") << "02" << "C" << "_" << QList<QStringList>{{"1", "<null>"}, {"5", "5979"}};
    QTest::newRow("branches") << "01" << "L" << "_0002_0001_" << QList<QStringList>{{"0001", "<null>"}, {"0002", "1708"}};
    QTest::newRow("a supplier code is not a branch") << "01" << "L" << "_12_" << QList<QStringList>{};
}

void BatchRegistration::listSelectsWholeCodes()
{
    QFETCH(QString, tax);
    QFETCH(QString, type);
    QFETCH(QString, list);
    QFETCH(QList<QStringList>, rows);
    const RpcReply reply = RpcClient(*m_server).call(QStringLiteral("GetRelacPartAuto"), {tax, type, list});
    QVERIFY2(reply.ok(), qPrintable(reply.describe()));
    QCOMPARE(fieldSpecs(reply.packet()), (QStringList{"CODPART 21", "CDRECEITA 4"}));
    QCOMPARE(rowsOf(reply.packet()), rows);
}

void BatchRegistration::codesWithSpecialCharactersMatchExactly()
{
    // Quotes, backslash, comma and braces mean something inside a JSON or array literal.
    const QString odd = QStringLiteral("X\"1\\,{}'");
    QSqlQuery insert(m_server->database());
    QVERIFY(insert.prepare(QStringLiteral("INSERT INTO FORNECEDOR (CDFORNECED, NMRAZSOCFORN) VALUES (?, 'Odd'), ('X', 'X')")));
    insert.addBindValue(odd);
    QVERIFY(insert.exec());

    QCOMPARE(classify("01", "F", QStringLiteral("_%1_").arg(odd)), (QList<QStringList>{{odd, "<null>"}}));
    QCOMPARE(classify("01", "F", QStringLiteral("_X_")), (QList<QStringList>{{"X", "<null>"}}));
    const RpcReply reply = RpcClient(*m_server).call(QStringLiteral("SetRelacPartAuto"),
                                                     {"01", "F", QStringLiteral("_%1_1_").arg(odd), "INS", "0588"});
    QVERIFY2(reply.ok(), qPrintable(reply.describe()));
    QCOMPARE(rowsOf(reply.packet()), (QList<QStringList>{{"2"}}));
    QCOMPARE(classify("01", "F", QStringLiteral("_%1_X_1_").arg(odd)),
             (QList<QStringList>{{"1", "0588"}, {"X", "<null>"}, {odd, "0588"}}));
}

void BatchRegistration::refusesMalformedLists_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("error");

    const QString shape = QStringLiteral("Lista de participantes malformada: esperado \"_\" seguido de cada código e de um \"_\".");
    const QString empty = QStringLiteral("Lista de participantes malformada: há um código vazio.");
    QTest::newRow("no leading underscore") << "F" << "1_" << shape;
    QTest::newRow("no trailing underscore") << "F" << "_1" << shape;
    QTest::newRow("bare code") << "F" << "1" << shape;
    QTest::newRow("empty code") << "F" << "__" << empty;
    QTest::newRow("empty code inside") << "F" << "_1__2_" << empty;
    QTest::newRow("blank code") << "F" << "_ _" << empty;
    QTest::newRow("branch code too long") << "L" << "_00001_" << "Código de participante da lista aceita no máximo 4 caractere(s).";
}

void BatchRegistration::refusesMalformedLists()
{
    QFETCH(QString, type);
    QFETCH(QString, list);
    QFETCH(QString, error);
    for (const QString &method : {QStringLiteral("GetRelacPartAuto"), QStringLiteral("SetRelacPartAuto")}) {
        const QJsonArray arguments = method == QLatin1String("GetRelacPartAuto") ? QJsonArray{"01", type, list}
                                                                               : QJsonArray{"01", type, list, "INS", "1708"};
        QCOMPARE(refusedUnchanged(*m_server, method, arguments), error);
    }
}

void BatchRegistration::registers_data()
{
    QTest::addColumn<QString>("tax");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("revenueCode");
    QTest::addColumn<int>("changed");
    QTest::addColumn<QList<QStringList>>("after"); // GetRelacPartAuto with "_" afterwards

    // Supplier 12 already has 01 -> 8045 and keeps it.
    QTest::newRow("insert only where there is none") << "01" << "F" << "_1_12_2_" << "INS" << "0588" << 2
        << QList<QStringList>{{"1", "0588"}, {"12", "8045"}, {"2", "0588"}, {"7", "1708"}};
    QTest::newRow("insert for every supplier") << "04" << "F" << "_" << "INS" << "5987" << 3
        << QList<QStringList>{{"1", "5987"}, {"12", "5987"}, {"2", "5987"}, {"7", "5987"}};
    QTest::newRow("insert touches whole codes only") << "02" << "F" << "_1_" << "INS" << "5979" << 1
        << QList<QStringList>{{"1", "5979"}, {"12", "<null>"}, {"2", "<null>"}, {"7", "<null>"}};
    QTest::newRow("insert skips unknown codes") << "02" << "F" << "_99_2_" << "INS" << "5979" << 1
        << QList<QStringList>{{"1", "<null>"}, {"12", "<null>"}, {"2", "5979"}, {"7", "<null>"}};
    QTest::newRow("update the listed, create nothing") << "01" << "F" << "_12_7_1_" << "UPD" << "0588" << 2
        << QList<QStringList>{{"1", "<null>"}, {"12", "0588"}, {"2", "<null>"}, {"7", "0588"}};
    QTest::newRow("update every supplier") << "01" << "F" << "_" << "UPD" << "8045" << 1
        << QList<QStringList>{{"1", "<null>"}, {"12", "8045"}, {"2", "<null>"}, {"7", "8045"}};
    QTest::newRow("nothing listed") << "01" << "F" << "" << "INS" << "0588" << 0
        << QList<QStringList>{{"1", "<null>"}, {"12", "8045"}, {"2", "<null>"}, {"7", "1708"}};
    QTest::newRow("branches") << "04" << "L" << "_0001_" << "INS" << "5987" << 1
        << QList<QStringList>{{"0001", "5987"}, {"0002", "<null>"}};
}

void BatchRegistration::registers()
{
    QFETCH(QString, tax);
    QFETCH(QString, type);
    QFETCH(QString, list);
    QFETCH(QString, operation);
    QFETCH(QString, revenueCode);
    QFETCH(int, changed);
    QFETCH(QList<QStringList>, after);

    const RpcReply reply = RpcClient(*m_server).call(QStringLiteral("SetRelacPartAuto"), {tax, type, list, operation, revenueCode});
    QVERIFY2(reply.ok(), qPrintable(reply.describe()));
    QCOMPARE(rowsOf(reply.packet()), (QList<QStringList>{{QString::number(changed)}}));
    QCOMPARE(classify(tax, type, QStringLiteral("_")), after);
}

void BatchRegistration::refusesBadRegistration_data()
{
    QTest::addColumn<QJsonArray>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown tax") << QJsonArray{"09", "F", "_1_", "INS", "1708"} << "Imposto não cadastrado.";
    QTest::newRow("no tax") << QJsonArray{"", "F", "_1_", "INS", "1708"} << "Necessário informar Código do Imposto.";
    QTest::newRow("revenue code of another tax") << QJsonArray{"01", "F", "_1_", "INS", "5979"} << "Código da Receita não cadastrado.";
    QTest::newRow("no revenue code") << QJsonArray{"01", "F", "_1_", "UPD", ""} << "Necessário informar Código da Receita.";
    QTest::newRow("unknown operation") << QJsonArray{"01", "F", "_1_", "DEL", "1708"}
                                       << "Valor inválido para operação: \"DEL\" (aceitos: INS, UPD).";
    QTest::newRow("unknown type") << QJsonArray{"01", "X", "_1_", "INS", "1708"}
                                  << "Valor inválido para tipo de participante: \"X\" (aceitos: F, C, L).";
    QTest::newRow("no type") << QJsonArray{"01", "", "_1_", "INS", "1708"} << "Necessário informar tipo de participante.";
}

void BatchRegistration::refusesBadRegistration()
{
    QFETCH(QJsonArray, arguments);
    QFETCH(QString, error);
    QCOMPARE(refusedUnchanged(*m_server, QStringLiteral("SetRelacPartAuto"), arguments), error);
}

// A large batch on a table the planner still believes empty must leave statistics that say
// otherwise: a plan made from "no rows" loops over every row for every row.
void BatchRegistration::largeBatchLeavesStatisticsCurrent_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("revenueCode");
    QTest::newRow("insert") << "INS" << "0588";
    QTest::newRow("update after the insert") << "UPD" << "8045";
}

void BatchRegistration::largeBatchLeavesStatisticsCurrent()
{
    if (m_server->backend() != TestBackend::PostgreSql)
        QSKIP("SQLite without statistics plans from the unique keys alone, whatever the table holds");
    QFETCH(QString, operation);
    QFETCH(QString, revenueCode);
    constexpr int suppliers = 3000;
    QStringList rows;
    for (int i = 0; i < suppliers; ++i)
        rows << QStringLiteral("('B%1', 'Fornecedor %1')").arg(i);
    QSqlQuery query(m_server->database());
    QVERIFY(query.exec(QStringLiteral("INSERT INTO FORNECEDOR (CDFORNECED, NMRAZSOCFORN) VALUES ") + rows.join(u',')));
    if (operation == QLatin1String("UPD")) {
        QVERIFY(RpcClient(*m_server).call(QStringLiteral("SetRelacPartAuto"), {"01", "F", "_", "INS", "0588"}).ok());
        QVERIFY(query.exec(QStringLiteral("DELETE FROM RELACCODRECPART WHERE CDFORNECED LIKE 'B1%'")));
        // What the planner knows now is a table without those rows.
        QVERIFY(query.exec(QStringLiteral("ANALYZE RELACCODRECPART")));
        QVERIFY(query.exec(QStringLiteral("INSERT INTO RELACCODRECPART (IDTIPO, CDFORNECED, CDIMPOSTO, CDRECEITA) "
                                          "SELECT 'F', CDFORNECED, '01', '0588' FROM FORNECEDOR WHERE CDFORNECED LIKE 'B1%'")));
    }
    const RpcReply reply = RpcClient(*m_server).call(QStringLiteral("SetRelacPartAuto"), {"01", "F", "_", operation, revenueCode});
    QVERIFY2(reply.ok(), qPrintable(reply.describe()));
    const int changed = rowsOf(reply.packet()).value(0).value(0).toInt();
    QVERIFY2(changed >= suppliers, qPrintable(QString::number(changed)));
    QVERIFY(query.exec(QStringLiteral("SELECT reltuples FROM pg_class WHERE relname = 'relaccodrecpart'")));
    QVERIFY(query.next());
    const int known = count(m_server->database(), QStringLiteral("SELECT COUNT(*) FROM RELACCODRECPART"));
    QVERIFY2(query.value(0).toDouble() >= 0.9 * known, qPrintable(QStringLiteral("statistics say %1 rows, the table holds %2")
                                                                      .arg(query.value(0).toDouble()).arg(known)));
    // The revenue codes the batch wrote are what the statistics know of the column.
    QVERIFY(query.exec(QStringLiteral("SELECT most_common_vals::text FROM pg_stats "
                                      "WHERE tablename = 'relaccodrecpart' AND attname = 'cdreceita'")));
    QVERIFY(query.next());
    QVERIFY2(query.value(0).toString().contains(revenueCode), qPrintable(query.value(0).toString()));
}

// An answer longer than the batches a database cursor hands over comes whole and in order,
// and the connection serves the next call.
void BatchRegistration::readsEveryRowOfALongAnswer()
{
    constexpr int suppliers = 25001;
    QStringList rows;
    for (int i = 0; i < suppliers; ++i)
        rows << QStringLiteral("('L%1', 'Fornecedor %1')").arg(i, 5, 10, QLatin1Char('0'));
    QSqlQuery query(m_server->database());
    QVERIFY(query.exec(QStringLiteral("INSERT INTO FORNECEDOR (CDFORNECED, NMRAZSOCFORN) VALUES ") + rows.join(u',')));
    QVERIFY(query.exec(QStringLiteral("INSERT INTO RELACCODRECPART (IDTIPO, CDFORNECED, CDIMPOSTO, CDRECEITA) "
                                      "SELECT 'F', CDFORNECED, '01', '0588' FROM FORNECEDOR WHERE CDFORNECED LIKE 'L%0'")));
    const int stored = count(m_server->database(), QStringLiteral("SELECT COUNT(*) FROM FORNECEDOR"));
    const int related = count(m_server->database(), QStringLiteral("SELECT COUNT(*) FROM RELACCODRECPART WHERE CDIMPOSTO = '01' AND IDTIPO = 'F'"));
    for (int call = 0; call < 2; ++call) {
        const QList<QStringList> answer = classify(QStringLiteral("01"), QStringLiteral("F"), QStringLiteral("_"));
        QCOMPARE(answer.size(), stored);
        int withCode = 0;
        for (qsizetype i = 0; i < answer.size(); ++i) {
            if (i)
                QVERIFY2(answer[i - 1].value(0) < answer[i].value(0), qPrintable(answer[i].value(0)));
            withCode += answer[i].value(1) != QLatin1String("<null>");
        }
        QCOMPARE(withCode, related);
    }
}

QTEST_GUILESS_MAIN(BatchRegistration)
#include "tst_batchregistration.moc"
