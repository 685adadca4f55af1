// Message tables: the stored "key|text" lines, the host's own texts for keys a screen lacks,
// and the line breaks the stored texts carry.

#include "host/messages.h"

#include <QTest>

// Checks the lookup of texts in a TMessages: setLines() hands over a table, Msg() answers one key
// from it, and a key the table lacks falls back to the host's text and then to the key itself.
// Keys that are prefixes, duplicates or without text stand together in one table, so that they can
// get in each other's way. contains() has a test of its own because it must ignore the fallback.
class TestMessages : public QObject {
    Q_OBJECT
private slots:
    void msg_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        // "Excl" stands first and last: a lookup that let later lines overwrite earlier ones would
        // answer "segunda definição".
        const QStringList table = {
            "Excl|Confirma exclusão?",
            "Excl_Part|Confirma exclusão para todos registros do participante?",
            "IDTIPO_F_Desc|Forncedor",
            "restricao_info|participante(s) possui(em) cadastro para outro código de receita.\\r\\nDeseja sobrescrever?",
            "Pipe|a|b",
            "Vazio|",
            "Código|Cód.",
            "Excl|segunda definição",
        };
        QTest::newRow("stored text, first definition wins") << table << "Excl" << "Confirma exclusão?";
        QTest::newRow("a key is not a prefix") << table << "Excl_Part" << "Confirma exclusão para todos registros do participante?";
        QTest::newRow("text as stored, typo included") << table << "IDTIPO_F_Desc" << "Forncedor";
        // The table holds a backslash and a letter, four characters in all; the expected text
        // holds the two control characters.
        QTest::newRow("escaped CR LF becomes a real one") << table << "restricao_info"
                                                          << "participante(s) possui(em) cadastro para outro código de receita.\r\nDeseja sobrescrever?";
        QTest::newRow("text keeps later bars") << table << "Pipe" << "a|b";
        QTest::newRow("empty stored text stays empty") << table << "Vazio" << "";
        QTest::newRow("the screen's text beats the host's") << table << "Código" << "Cód.";
        QTest::newRow("host text: Atual_Server") << table << "Atual_Server" << "Atualizando servidor...";
        QTest::newRow("host text: Código") << QStringList{} << "Código" << "Código";
        QTest::newRow("host text: msgOK") << QStringList{} << "msgOK" << "OK";
        QTest::newRow("unknown key answers itself") << table << "Sem_Texto" << "Sem_Texto";
        QTest::newRow("keys are case-sensitive") << table << "excl" << "excl";
        QTest::newRow("a line without a bar is no entry") << QStringList{"Solta"} << "Solta" << "Solta";
    }
    void msg()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, key);
        QFETCH(QString, text);
        TMessages messages;
        messages.setLines(lines);
        QCOMPARE(messages.Msg(key), text);
        // The lines come back as given, with the duplicate and the escapes untouched by the
        // lookup.
        QCOMPARE(messages.lines(), lines);
    }

    void containsOnlyStoredKeys()
    {
        TMessages messages;
        messages.setLines({"Excl|Confirma exclusão?", "Vazio|"});
        QVERIFY(messages.contains("Excl"));
        QVERIFY(messages.contains("Vazio"));
        QVERIFY(!messages.contains("Atual_Server"));
    }
};

QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
