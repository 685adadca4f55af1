// The batch registration engine of the main screen against the real server and database:
// what the user reads (to the character), what reaches the server, what is stored after,
// and where the participant list stands when the run is over.

#include "tst_batch_fixture.h"

using namespace BatchTest;
using Rcd52300::frmRelacCodRece;

namespace {

// Handed to the engine as it is and expected unchanged under each box of the run.
const QString Context = QStringLiteral("Imposto: 01 IRRF") + CR + QStringLiteral("Código da Receita: 0561");

// Without a caption this is the line logged around each request that stores relationships; the
// named captions below mark the steps of the run, in the order in which they appear.
QString busy(const QString &caption = {})
{
    return QStringLiteral("busy: ") + caption;
}
const QString BusyOff = QStringLiteral("busy off");
const QString ValidandoLista = busy(QStringLiteral("Validando lista."));
const QString ValidandoRestricoes = busy(QStringLiteral("Validando restrições."));
const QString AtualizandoServidor = busy(QStringLiteral("Atualizando servidor."));
const QString AtualizandoTela = busy(QStringLiteral("Atualizando tela."));

// GetAuto fetches the participants the run is about, SetAuto stores, with one call for the new
// ones and another for the changed ones, and GetPart reloads the screen's list at the end.
const QString GetAuto = QStringLiteral("GetRelacPartAuto");
const QString SetAuto = QStringLiteral("SetRelacPartAuto");
const QString GetPart = QStringLiteral("GetRelacPorPart");

// None means that no question is expected, so no answer is queued. Closed is the box shut without
// a choice, which cancels the run, unlike No.
enum class Reply { None, Yes, No, Closed };

// Suppliers in every class for tax 01 and revenue code 0561: 1, 12 and 21 have none, 2 has
// another one, 7 this one; a customer on the same tax and a supplier on another tax must
// be left alone by a supplier run.
const QStringList Mixed = {QStringLiteral("F:2:01:0588"), QStringLiteral("F:7:01:0561"),
                           QStringLiteral("C:10:01:0588"), QStringLiteral("F:1:02:5952")};

} // namespace

// Lets Reply be used as a column of the test data. The macro has to stand at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Reply)

class BatchEngineTest : public QObject {
    Q_OBJECT

private:
    // One server for the whole class. Each test stores its relationships before it opens the
    // screen, and cleanup() closes the screen again.
    Fixture m_fixture;

    // The engine as a command runs it: inside the event boundary, which shows its stops.
    bool run(const QString &imposto, const QString &receita, const QString &tipo, const QString &lista,
             const QString &contexto)
    {
        // Stays false when the engine is stopped before it returns a value, so a stopped run and a
        // refused one both come out as false.
        bool result = false;
        const bool completed = runGuarded(
            [&] { result = frmRelacCodRece->setRelCodRecLista(imposto, receita, tipo, lista, contexto); });
        return completed && result;
    }

    // The participant the list stands on, as "TYPE:CODE", the form the expected rows are written
    // in.
    QString current()
    {
        const ClientDataSet &rows = *frmRelacCodRece->cdsRelacPorPartic;
        return rows.fieldByName(QStringLiteral("IDTIPO")).asString() + u':'
               + rows.fieldByName(QStringLiteral("CODPART")).asString();
    }

private slots:
    void initTestCase()
    {
        installEventBoundary();
        // Started once; a failure here makes Qt Test skip the tests that need the server.
        QVERIFY2(m_fixture.start(TestBackend::Sqlite), qPrintable(m_fixture.errorString()));
    }

    // Runs after every data row too, so each run begins with a newly opened screen on the same
    // server.
    void cleanup() { m_fixture.closeScreen(); }

    void run_data()
    {
        // The relationships stored before the screen opens, as "TYPE:CODE:TAX:REVENUE".
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("tipo");
        // "_" alone stands for every participant of the type; otherwise the codes, each with an
        // underscore on both sides.
        QTest::addColumn<QString>("lista");
        QTest::addColumn<QString>("imposto");
        QTest::addColumn<QString>("receita");
        QTest::addColumn<QString>("contexto");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QStringList>("calls");
        // What the engine returns: true when it ran to the end, even if it had nothing to store,
        // and false when it stopped on the way.
        QTest::addColumn<bool>("completed");
        QTest::addColumn<QStringList>("after");

        // Suppliers 1, 12 and 21 are inserted, 2 is changed after the Yes, and 7 is skipped with a
        // notice, so the report says 3 + 1 = 4. Inserts and changes go in separate requests, hence
        // SetAuto twice. The log is written out in full here, so the exact texts, with their mix
        // of \r\n and \r, are checked without the helpers the other rows use.
        QTest::newRow("every class, overwrite")
            << Mixed << "F" << "_" << "01" << "0561" << Context << Reply::Yes
            << QStringList{
                   QStringLiteral("busy: Validando lista."),
                   QStringLiteral("busy off"),
                   QStringLiteral("busy: Validando restrições."),
                   QStringLiteral("confirm: 1 participante(s) possui(em) cadastro para outro código de receita.\r\n"
                                  "Deseja sobrescrever?\r\rImposto: 01 IRRF\rCódigo da Receita: 0561"),
                   QStringLiteral("alert: 1 participante(s) já possui(em) cadastro para este código de receita.\r\n"
                                  "Será(ão) ignorado(s)!\r\rImposto: 01 IRRF\rCódigo da Receita: 0561 [OK]"),
                   QStringLiteral("busy: Atualizando servidor."),
                   QStringLiteral("busy: "),
                   QStringLiteral("busy off"),
                   QStringLiteral("busy: "),
                   QStringLiteral("busy off"),
                   QStringLiteral("busy: Atualizando tela."),
                   QStringLiteral("alert: Cadastro realizado! (4)\r\rImposto: 01 IRRF\rCódigo da Receita: 0561 [OK]"),
                   QStringLiteral("busy off")}
            << QStringList{GetAuto, SetAuto, SetAuto, GetPart} << true
            << QStringList{"C:10:01:0588", "F:1:01:0561", "F:1:02:5952", "F:12:01:0561", "F:2:01:0561",
                           "F:21:01:0561", "F:7:01:0561"};

        // With No, supplier 2 keeps 0588 and only the three new ones are stored: one SetAuto and a
        // report of 3. The notice about supplier 7 still follows the question.
        QTest::newRow("every class, keep the others")
            << Mixed << "F" << "_" << "01" << "0561" << Context << Reply::No
            << QStringList{ValidandoLista, BusyOff, ValidandoRestricoes, question(1, Context), ignored(1, Context),
                           AtualizandoServidor, busy(), BusyOff, AtualizandoTela, done(3, Context), BusyOff}
            << QStringList{GetAuto, SetAuto, GetPart} << true
            << QStringList{"C:10:01:0588", "F:1:01:0561", "F:1:02:5952", "F:12:01:0561", "F:2:01:0588",
                           "F:21:01:0561", "F:7:01:0561"};

        // "_1_12_" names 1 and 12 only, although 2 and 21 occur in it as substrings.
        QTest::newRow("all on this code already")
            << QStringList{"F:1:01:0561", "F:12:01:0561", "F:2:01:0588"} << "F" << "_1_12_" << "01" << "0561"
            << Context << Reply::None
            << QStringList{ValidandoLista, BusyOff, ValidandoRestricoes, ignored(2, Context), AtualizandoServidor,
                           BusyOff, AtualizandoTela, done(0, Context), BusyOff}
            << QStringList{GetAuto, GetPart} << true << QStringList{"F:1:01:0561", "F:12:01:0561", "F:2:01:0588"};

        // Nobody is new and nobody has 0561 yet, so there is no notice, and the single SetAuto is
        // the change request.
        QTest::newRow("only others, overwrite")
            << QStringList{"F:2:01:0588", "F:7:01:0588"} << "F" << "_2_7_" << "01" << "0561" << Context << Reply::Yes
            << QStringList{ValidandoLista, BusyOff, ValidandoRestricoes, question(2, Context), AtualizandoServidor,
                           busy(), BusyOff, AtualizandoTela, done(2, Context), BusyOff}
            << QStringList{GetAuto, SetAuto, GetPart} << true << QStringList{"F:2:01:0561", "F:7:01:0561"};

        // No leaves nothing to store, so SetAuto is not called. The run still counts as completed:
        // the list is reloaded and the report says 0.
        QTest::newRow("only others, keep them: nothing sent")
            << QStringList{"F:2:01:0588", "F:7:01:0588"} << "F" << "_2_7_" << "01" << "0561" << Context << Reply::No
            << QStringList{ValidandoLista, BusyOff, ValidandoRestricoes, question(2, Context), AtualizandoServidor,
                           BusyOff, AtualizandoTela, done(0, Context), BusyOff}
            << QStringList{GetAuto, GetPart} << true << QStringList{"F:2:01:0588", "F:7:01:0588"};

        // With no context, the two carriage returns that separate it from the text remain, so the
        // box ends in an empty line.
        QTest::newRow("all customers, empty context")
            << QStringList{} << "C" << "_" << "02" << "5952" << QString() << Reply::None
            << QStringList{ValidandoLista, BusyOff, ValidandoRestricoes, AtualizandoServidor, busy(), BusyOff,
                           AtualizandoTela, QStringLiteral("alert: Cadastro realizado! (3)\r\r [OK]"), BusyOff}
            << QStringList{GetAuto, SetAuto, GetPart} << true
            << QStringList{"C:10:02:5952", "C:100:02:5952", "C:3:02:5952"};

        // Branch 0002 already has the code but is not in the list, so it is neither counted nor
        // mentioned in a notice. The two listed branches are new, which gives 2.
        QTest::newRow("listed branches")
            << QStringList{"L:0002:02:5952"} << "L" << "_0001_0010_" << "02" << "5952" << Context << Reply::None
            << QStringList{ValidandoLista, BusyOff, ValidandoRestricoes, AtualizandoServidor, busy(), BusyOff,
                           AtualizandoTela, done(2, Context), BusyOff}
            << QStringList{GetAuto, SetAuto, GetPart} << true
            << QStringList{"L:0001:02:5952", "L:0002:02:5952", "L:0010:02:5952"};

        // No supplier has code 99. The fetch comes back empty and the run stops there, after the
        // busy indicator has gone and before the restrictions are looked at.
        QTest::newRow("no participant in the list")
            << Mixed << "F" << "_99_" << "01" << "0561" << Context << Reply::None
            << QStringList{ValidandoLista, BusyOff, QStringLiteral("error: Não existem participantes para cadastro.")}
            << QStringList{GetAuto} << false << Mixed;

        // The question comes before the first store request, so closing it also keeps suppliers 1,
        // 12 and 21 from being inserted. The notice about supplier 7 is not reached, and nothing
        // is reloaded.
        QTest::newRow("question closed: nothing sent, not even the new ones")
            << Mixed << "F" << "_" << "01" << "0561" << Context << Reply::Closed
            << QStringList{ValidandoLista, BusyOff, ValidandoRestricoes, question(1, Context),
                           QStringLiteral("alert: Cadastro cancelado! [OK]"), BusyOff}
            << QStringList{GetAuto} << false << Mixed;
    }

    // Takes one row through the engine. Qt Test calls this overload, the slot without parameters,
    // which in turn calls the private helper of the same name.
    void run()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, tipo);
        QFETCH(QString, lista);
        QFETCH(QString, imposto);
        QFETCH(QString, receita);
        QFETCH(QString, contexto);
        QFETCH(Reply, reply);
        QFETCH(QStringList, log);
        QFETCH(QStringList, calls);
        QFETCH(bool, completed);
        QFETCH(QStringList, after);

        // Stored before the screen opens, so the list it loads already shows them.
        setRelations(m_fixture.db(), before);
        m_fixture.openScreen();
        // The answer is queued up front, because the question opens and is answered inside the
        // run.
        if (reply != Reply::None)
            m_fixture.prompter().answerConfirm(reply == Reply::Yes ? Answer::Yes
                                               : reply == Reply::No ? Answer::No
                                                                    : Answer::Closed);

        QCOMPARE(run(imposto, receita, tipo, lista, contexto), completed);

        QCOMPARE(m_fixture.prompter().log(), log);
        // Whatever way the run ended, stops included, the busy indicator must not be left on the
        // screen.
        QVERIFY(!m_fixture.prompter().busyVisible());
        QCOMPARE(m_fixture.calls(), calls);
        // The stored lines come back sorted, so the expected ones are sorted as well and a row may
        // list them in whatever order reads best.
        QCOMPARE(storedRelations(m_fixture.db()), sorted(after));
    }

    // After the reload the list stands on the participant it stood on before, when the
    // reload still has it; otherwise where the reload left it, its first row.
    void reloadAndLocate_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("standOn");
        // A participant deleted from the database between opening the screen and the run; empty
        // when nobody is.
        QTest::addColumn<QString>("goneMeanwhile");
        QTest::addColumn<QString>("lista");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("current");
        // The taxes expected for the participant the list ends on, not for the whole list.
        QTest::addColumn<QStringList>("taxesShown");

        const QStringList twoParticipants = {"C:10:01:0588", "F:2:01:0588"};
        // Sorted by type F, C, L, then company name.
        QTest::newRow("stays on its participant")
            << twoParticipants << "C:10" << QString() << "_" << QStringList{"F:2", "C:100", "C:3", "C:10"} << "C:10"
            << QStringList{"01", "02"};
        // With nothing stored there is no participant to return to. The run adds the three
        // customers, and C:100 comes first by company name.
        QTest::newRow("empty list before: first row")
            << QStringList{} << QString() << QString() << "_" << QStringList{"C:100", "C:3", "C:10"} << "C:100"
            << QStringList{"02"};
        // Another user removed the participant's codes; the run does not bring it back.
        QTest::newRow("participant gone meanwhile: first row")
            << twoParticipants << "C:10" << "C:10" << "_3_100_" << QStringList{"F:2", "C:100", "C:3"} << "F:2"
            << QStringList{"01"};
    }

    void reloadAndLocate()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, standOn);
        QFETCH(QString, goneMeanwhile);
        QFETCH(QString, lista);
        QFETCH(QStringList, rows);
        QFETCH(QString, current);
        QFETCH(QStringList, taxesShown);

        setRelations(m_fixture.db(), before);
        m_fixture.openScreen();
        ClientDataSet &participants = *frmRelacCodRece->cdsRelacPorPartic;
        // Type and code are searched together, because a code identifies a participant only within
        // its type.
        if (!standOn.isEmpty())
            QVERIFY(participants.locate(QStringLiteral("IDTIPO;CODPART"), {standOn.section(u':', 0, 0),
                                                                           standOn.section(u':', 1)}));
        // Goes straight to the database while the screen is open, so the screen still stands on a
        // participant that no longer has a row. The statement matches the customer column, so this
        // value has to name a customer.
        if (!goneMeanwhile.isEmpty())
            exec(m_fixture.db(), QStringLiteral("DELETE FROM RELACCODRECPART WHERE IDTIPO = ? AND CDCLIENTE = ?"),
                 {goneMeanwhile.section(u':', 0, 0), goneMeanwhile.section(u':', 1)});

        // Each row registers customers for tax 02, which none of them has yet, so no question
        // comes up and no answer is queued.
        QVERIFY(run(QStringLiteral("02"), QStringLiteral("5952"), QStringLiteral("C"), lista, Context));

        QStringList listed;
        const int idTipo = participants.fieldByName(QStringLiteral("IDTIPO")).index();
        const int codPart = participants.fieldByName(QStringLiteral("CODPART")).index();
        // Reads the rows by number, since walking with first() and next() would move the current
        // row that is checked next.
        for (int row = 0; row < participants.viewRowCount(); ++row)
            listed << participants.viewValue(row, idTipo).toString() + u':'
                          + participants.viewValue(row, codPart).toString();
        QCOMPARE(listed, rows);
        // The fetched column of the same name hides the method, so the call needs this->.
        QCOMPARE(this->current(), current);

        // The participant's own tax list follows the participant the list stands on.
        QStringList taxes;
        ClientDataSet &partImp = *frmRelacCodRece->cdsRelacPartImp;
        // Moves through the tax list only after the participant list has been checked, and shows
        // that the detail was reloaded for the right one: C:10 had tax 01 and gains 02.
        for (partImp.first(); !partImp.eof(); partImp.next())
            taxes << partImp.fieldByName(QStringLiteral("CDIMPOSTO")).asString();
        QCOMPARE(taxes, taxesShown);
    }

    // The change request fails after the insert request went through: the inserts stay
    // (they were sent first), the failure is shown, the busy indicator goes, and neither the
    // reload nor the final report follows.
    void failedChangeRequestKeepsTheInserts()
    {
        setRelations(m_fixture.db(), Mixed);
        m_fixture.openScreen();
        HookedPrompter &prompter = m_fixture.prompter();
        // Without a Yes, supplier 2 would be left out and there would be no change request to
        // fail.
        prompter.answerConfirm(Answer::Yes);
        int sends = 0;
        // Only the store requests show the indicator without a caption. The first is the insert
        // and passes; at the second, the change, the server is stopped just before the request
        // goes out.
        prompter.whenBusy = [&](const QString &caption) {
            if (caption.isEmpty() && ++sends == 2)
                m_fixture.server().stop();
        };

        QVERIFY(!run(QStringLiteral("01"), QStringLiteral("0561"), QStringLiteral("F"), QStringLiteral("_"), Context));
        // The hook captures the local counter by reference, so it is removed before that variable
        // goes out of scope.
        prompter.whenBusy = nullptr;

        const QStringList log = prompter.log();
        // The first nine lines match a normal run up to the indicator of the second request.
        QCOMPARE(log.mid(0, 9), (QStringList{ValidandoLista, BusyOff, ValidandoRestricoes, question(1, Context),
                                             ignored(1, Context), AtualizandoServidor, busy(), BusyOff, busy()}));
        // Just two lines follow, the indicator going away and the error. A reload or a report
        // would make the log longer.
        QCOMPARE(log.size(), 11);
        QCOMPARE(log.at(9), BusyOff);
        // Only the prefix is compared, because the rest of the text describes the failed
        // connection and is not fixed here.
        QVERIFY2(log.at(10).startsWith(QStringLiteral("error: ")), qPrintable(log.at(10)));
        QVERIFY(!prompter.busyVisible());
        // The second SetAuto never reached the server, and no GetPart follows.
        QCOMPARE(m_fixture.calls(), (QStringList{GetAuto, SetAuto}));
        // Suppliers 1, 12 and 21 now have 0561, while 2 is still on 0588: the two requests are not
        // undone together.
        QCOMPARE(storedRelations(m_fixture.db()),
                 sorted({"C:10:01:0588", "F:1:01:0561", "F:1:02:5952", "F:12:01:0561", "F:2:01:0588", "F:21:01:0561",
                         "F:7:01:0561"}));

        // The server is shared by the class, so it is brought back for the tests that may follow.
        QVERIFY2(m_fixture.server().restart(), qPrintable(m_fixture.server().errorString()));
    }
};

// Creates the QApplication for the screen. The moc file follows because the test class is declared
// in this source file.
QTEST_MAIN(BatchEngineTest)
#include "tst_batch.moc"
