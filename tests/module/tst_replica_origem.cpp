// The replication dialog's origin participant against the real server and database: the
// preset from the main screen at opening, the type choice, the code edit's rules, the
// origin search and the failure guard around its lookups.

#include "tst_replica_fixture.h"

#include <QTimer>

using namespace ReplicaTest;
using Rcd52300::frmRelacCodRece;
using Rcd52300::frmReplicaRelacCodRece;
using Rcd52300::TfrmReplicaRelacCodRece;
using Seed = MainScreenFixture::Seed;

Q_DECLARE_METATYPE(MainScreenFixture::Seed)

namespace {

const QStringList Alfa = {QStringLiteral("Forncedor"), QStringLiteral("1"), QStringLiteral("11.222.333/0001-81"),
                          QStringLiteral("Alfa Serviços Ltda")};
const QStringList AlfaRelacoes = {QStringLiteral("01:0588:IRRF"), QStringLiteral("02:8109:PIS"),
                                  QStringLiteral("03:5960:COFINS")};
const QStringList Closed = {QStringLiteral("(closed)")};
const QString SearchShown = QStringLiteral("search: Código");

QStringList withoutTaxReloads(QStringList calls)
{
    calls.removeAll(QStringLiteral("GetRelacPartImp"));
    return calls;
}

} // namespace

class ReplicaOrigemTest : public QObject {
    Q_OBJECT

private:
    MainScreenFixture m_fixture;

    void open(Seed seed = Seed::Standard)
    {
        QVERIFY2(m_fixture.start(seed), qPrintable(m_fixture.error()));
        QVERIFY(m_fixture.openScreen());
        m_fixture.settledCalls();
        m_fixture.prompter().clearLog();
    }

private slots:
    void initTestCase() { installEventBoundary(); }

    void cleanup()
    {
        closeDialog();
        QVERIFY2(m_fixture.finish(), qPrintable(m_fixture.error()));
    }

    void opensOnCurrentParticipant_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QStringList>("expectedOrigem");
        QTest::addColumn<QStringList>("expectedRelacoes");
        QTest::addColumn<QString>("lookup");

        QTest::newRow("supplier") << "F" << "1" << Alfa << AlfaRelacoes << "GetCodFornecedor";
        QTest::newRow("customer") << "C" << "10"
                                  << QStringList{"Cliente", "10", "45.997.418/0001-53", "Cliente Dez Ltda"}
                                  << QStringList{"01:1708:IRRF"} << "GetCodCliente";
        QTest::newRow("branch") << "L" << "0001"
                                << QStringList{"Filial", "0001", "60.701.190/0001-04", "Empresa Matriz S.A."}
                                << QStringList{"04:5987:CSLL"} << "GetCodFilial";
    }

    // Through the real tool button: the dialog comes up modal, already showing the
    // participant the main screen stands on, and is gone once closed.
    void opensOnCurrentParticipant()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, codigo);
        QFETCH(QStringList, expectedOrigem);
        QFETCH(QStringList, expectedRelacoes);
        QFETCH(QString, lookup);
        open();
        QVERIFY(standOn(tipo, codigo));
        m_fixture.settledCalls();
        frmRelacCodRece->mnuPorPaticipacao->trigger();

        bool wasModal = false;
        QString tipoOrigem;
        QStringList seenOrigem, seenRelacoes;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            TfrmReplicaRelacCodRece *dialog = frmReplicaRelacCodRece;
            if (!dialog || QApplication::activeModalWidget() != dialog)
                return;
            poll.stop();
            wasModal = true;
            tipoOrigem = dialog->tipoParticOrigem;
            seenOrigem = origem(*dialog);
            seenRelacoes = relacoes(*dialog);
            dialog->sbtFechar()->click();
        });
        poll.start();
        frmRelacCodRece->sbtReplicacao->click();

        QVERIFY(wasModal);
        QCOMPARE(tipoOrigem, tipo);
        QCOMPARE(seenOrigem, expectedOrigem);
        QCOMPARE(seenRelacoes, expectedRelacoes);
        QCOMPARE(frmReplicaRelacCodRece, nullptr);
        QCOMPARE(withoutTaxReloads(m_fixture.settledCalls()), QStringList{lookup});
        QCOMPARE(m_fixture.prompter().log(), (QStringList{"busy: ", "busy off"}));
        QCOMPARE(mainListPosition(), tipo + u':' + codigo);
    }

    void opensEmptyWithoutServerCall_data()
    {
        QTest::addColumn<Seed>("seed");
        QTest::addColumn<bool>("newRow");
        QTest::newRow("empty participant list") << Seed::NoRelationships << false;
        QTest::newRow("new participant row: type chosen, no participant") << Seed::Standard << true;
    }

    void opensEmptyWithoutServerCall()
    {
        QFETCH(Seed, seed);
        QFETCH(bool, newRow);
        open(seed);
        if (newRow) {
            ClientDataSet &list = *frmRelacCodRece->cdsRelacPorPartic;
            list.append();
            list.fieldByName(QStringLiteral("NMTIPO")).setAsString(QStringLiteral("Cliente"));
            QCOMPARE(list.fieldByName(QStringLiteral("IDTIPO")).asString(), QStringLiteral("C"));
            m_fixture.settledCalls();
        }

        TfrmReplicaRelacCodRece *dialog = openDialog();

        QCOMPARE(m_fixture.settledCalls(), QStringList());
        QCOMPARE(m_fixture.prompter().log(), QStringList());
        const QStringList types = {"Forncedor", "Cliente", "Filial"};
        for (DropDownCombo *combo : {dialog->cbbTipoParticOrigem, dialog->cbbTipoParticDestino}) {
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            QCOMPARE(items, types);
            QCOMPARE(combo->itemIndex(), -1);
        }
        QCOMPARE(dialog->tipoParticOrigem, QString());
        QCOMPARE(origem(*dialog), (QStringList{"", "", "", ""}));
        QCOMPARE(relacoes(*dialog), Closed);
        QVERIFY(dialog->rbtTodosDestino->isChecked());
        QVERIFY(!dialog->btpParticDestino->isEnabled());
        QCOMPARE(dialog->lblCodTela()->text(), QStringLiteral("Rcd52302"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Relacionamento de Código da Receita  - Replicar"));
    }

    void typeChoice_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("expectedTipo");
        QTest::addColumn<QStringList>("expectedOrigem");
        QTest::addColumn<QStringList>("expectedRelacoes");

        QTest::newRow("the type already chosen") << "Forncedor" << "F" << Alfa << AlfaRelacoes;
        QTest::newRow("another type") << "Filial" << "L" << QStringList{"Filial", "", "", ""} << Closed;
    }

    void typeChoice()
    {
        QFETCH(QString, picked);
        QFETCH(QString, expectedTipo);
        QFETCH(QStringList, expectedOrigem);
        QFETCH(QStringList, expectedRelacoes);
        open();
        TfrmReplicaRelacCodRece *dialog = openDialog();
        m_fixture.settledCalls();
        m_fixture.prompter().clearLog();

        pick(*dialog->cbbTipoParticOrigem, picked);

        QCOMPARE(dialog->tipoParticOrigem, expectedTipo);
        QCOMPARE(origem(*dialog), expectedOrigem);
        QCOMPARE(relacoes(*dialog), expectedRelacoes);
        QCOMPARE(m_fixture.settledCalls(), QStringList());
        QCOMPARE(m_fixture.prompter().log(), QStringList());
    }

    void codeEdit_data()
    {
        QTest::addColumn<Seed>("seed");
        QTest::addColumn<QString>("picked");   // origin type picked first; "" for none
        QTest::addColumn<QString>("typed");    // "" deletes the text without leaving the edit
        QTest::addColumn<QStringList>("expectedShown");
        QTest::addColumn<QStringList>("expectedOrigem");
        QTest::addColumn<QStringList>("expectedRelacoes");
        QTest::addColumn<QString>("expectedFocus"); // "" when it moved on from the code edit
        QTest::addColumn<QString>("expectedMainList");

        QTest::newRow("text deleted")
            << Seed::Standard << "" << "" << QStringList() << QStringList{"Forncedor", "", "", ""} << Closed
            << "medCodParticOrigem" << "F:1";
        QTest::newRow("unknown code: previous participant stays")
            << Seed::Standard << "" << "99" << QStringList{NothingFound}
            << QStringList{"Forncedor", "99", "11.222.333/0001-81", "Alfa Serviços Ltda"} << AlfaRelacoes
            << "medCodParticOrigem" << "F:1";
        QTest::newRow("person without relationships, not listed")
            << Seed::Standard << "" << "2" << QStringList()
            << QStringList{"Forncedor", "2", "123.456.789-09", "Beta Consultor"} << QStringList()
            << "" << "F:1";
        QTest::newRow("listed customer: main list follows")
            << Seed::Standard << "Cliente" << "10" << QStringList()
            << QStringList{"Cliente", "10", "45.997.418/0001-53", "Cliente Dez Ltda"} << QStringList{"01:1708:IRRF"}
            << "" << "C:10";
        QTest::newRow("no type chosen")
            << Seed::NoRelationships << "" << "1" << QStringList{NoType} << QStringList{"", "1", "", ""} << Closed
            << "cbbTipoParticOrigem" << ":";
    }

    // Typed into the real edit and left with Tab, as the user does.
    void codeEdit()
    {
        QFETCH(Seed, seed);
        QFETCH(QString, picked);
        QFETCH(QString, typed);
        QFETCH(QStringList, expectedShown);
        QFETCH(QStringList, expectedOrigem);
        QFETCH(QStringList, expectedRelacoes);
        QFETCH(QString, expectedFocus);
        QFETCH(QString, expectedMainList);
        open(seed);
        TfrmReplicaRelacCodRece *dialog = openDialog();
        if (!picked.isEmpty())
            pick(*dialog->cbbTipoParticOrigem, picked);
        m_fixture.prompter().clearLog();

        dialog->medCodParticOrigem->setFocus();
        // Typing over the selected text never leaves the edit blank on the way.
        QTest::keyClick(dialog->medCodParticOrigem, Qt::Key_A, Qt::ControlModifier);
        if (typed.isEmpty()) {
            QTest::keyClick(dialog->medCodParticOrigem, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(dialog->medCodParticOrigem, typed);
            QTest::keyClick(dialog->medCodParticOrigem, Qt::Key_Tab);
        }
        settle();

        QCOMPARE(shownLines(m_fixture.prompter().log()), expectedShown);
        QCOMPARE(origem(*dialog), expectedOrigem);
        QCOMPARE(relacoes(*dialog), expectedRelacoes);
        QVERIFY(QApplication::focusWidget());
        if (expectedFocus.isEmpty())
            QVERIFY(QApplication::focusWidget() != dialog->medCodParticOrigem);
        else
            QCOMPARE(QApplication::focusWidget()->objectName(), expectedFocus);
        QCOMPARE(mainListPosition(), expectedMainList);
        QVERIFY(!m_fixture.prompter().busyVisible());
    }

    void originSearch_data()
    {
        QTest::addColumn<Seed>("seed");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("chosen");       // customer code confirmed; "" cancels
        QTest::addColumn<QString>("changeBefore"); // SQL run while the dialog is open
        QTest::addColumn<QStringList>("expectedShown");
        QTest::addColumn<QStringList>("expectedOrigem");
        QTest::addColumn<QStringList>("expectedRelacoes");

        QTest::newRow("no type chosen")
            << Seed::NoRelationships << "" << "" << "" << QStringList{NoType} << QStringList{"", "", "", ""}
            << Closed;
        QTest::newRow("customer confirmed")
            << Seed::Standard << "Cliente" << "10" << "" << QStringList{SearchShown}
            << QStringList{"Cliente", "10", "45.997.418/0001-53", "Cliente Dez Ltda"} << QStringList{"01:1708:IRRF"};
        QTest::newRow("cancelled with a blank code")
            << Seed::Standard << "Filial" << "" << "" << QStringList{SearchShown} << QStringList{"Filial", "", "", ""}
            << Closed;
        QTest::newRow("cancelled on a loaded participant: relationships reloaded")
            << Seed::Standard << "" << ""
            << "DELETE FROM RELACCODRECPART WHERE CDFORNECED = '1' AND CDIMPOSTO = '03'" << QStringList{SearchShown}
            << Alfa << QStringList{"01:0588:IRRF", "02:8109:PIS"};
    }

    void originSearch()
    {
        QFETCH(Seed, seed);
        QFETCH(QString, picked);
        QFETCH(QString, chosen);
        QFETCH(QString, changeBefore);
        QFETCH(QStringList, expectedShown);
        QFETCH(QStringList, expectedOrigem);
        QFETCH(QStringList, expectedRelacoes);
        open(seed);
        TfrmReplicaRelacCodRece *dialog = openDialog();
        if (!picked.isEmpty())
            pick(*dialog->cbbTipoParticOrigem, picked);
        if (!changeBefore.isEmpty())
            QVERIFY2(m_fixture.exec(changeBefore), qPrintable(m_fixture.error()));
        if (expectedShown.contains(SearchShown)) {
            if (chosen.isEmpty())
                m_fixture.prompter().answerSearchCancel();
            else
                m_fixture.prompter().answerSearch(QStringLiteral("CDCLIENTE"), chosen);
        }
        m_fixture.prompter().clearLog();

        QTest::mouseClick(dialog->BtnCodParticOrigem, Qt::LeftButton);

        QCOMPARE(shownLines(m_fixture.prompter().log()), expectedShown);
        QCOMPARE(origem(*dialog), expectedOrigem);
        QCOMPARE(relacoes(*dialog), expectedRelacoes);
        QVERIFY(!m_fixture.prompter().busyVisible());
        if (expectedShown == QStringList{NoType})
            QCOMPARE(QApplication::focusWidget(), dialog->cbbTipoParticOrigem);
    }

    void failureGuard_data()
    {
        QTest::addColumn<bool>("downAtCreation");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expectedOrigem");
        QTest::addColumn<QStringList>("expectedRelacoes");

        QTest::newRow("server refuses the code")
            << false << "1234567890123456789012345"
            << QStringList{"Forncedor", "1234567890123456789012345", "11.222.333/0001-81", "Alfa Serviços Ltda"}
            << AlfaRelacoes;
        QTest::newRow("server down while validating")
            << false << "3" << QStringList{"Forncedor", "3", "11.222.333/0001-81", "Alfa Serviços Ltda"}
            << AlfaRelacoes;
        QTest::newRow("server down at creation: the dialog still opens")
            << true << "" << QStringList{"Forncedor", "1", "", ""} << Closed;
    }

    // Whatever fails inside a lookup is reported once, the busy indicator goes away and what
    // the dialog showed before stays.
    void failureGuard()
    {
        QFETCH(bool, downAtCreation);
        QFETCH(QString, typed);
        QFETCH(QStringList, expectedOrigem);
        QFETCH(QStringList, expectedRelacoes);
        open();
        if (downAtCreation)
            m_fixture.server().stop();
        TfrmReplicaRelacCodRece *dialog = openDialog();
        if (!typed.isEmpty()) {
            if (typed == QLatin1String("3"))
                m_fixture.server().stop();
            m_fixture.prompter().clearLog();
            dialog->medCodParticOrigem->setText(typed);
            runGuarded([dialog] { dialog->medCodParticOrigemExit(); });
        }

        const QStringList messages = shownLines(m_fixture.prompter().log());
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith(QLatin1String("error: ")) && messages.first().size() > 10,
                 qPrintable(messages.first()));
        QVERIFY(!m_fixture.prompter().busyVisible());
        QCOMPARE(frmReplicaRelacCodRece, dialog);
        QCOMPARE(origem(*dialog), expectedOrigem);
        QCOMPARE(relacoes(*dialog), expectedRelacoes);
    }
};

QTEST_MAIN(ReplicaOrigemTest)
#include "tst_replica_origem.moc"
