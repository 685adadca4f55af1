// Participant codes that hold "_", the separator of the participant list string, on SQLite
// and on PostgreSQL: suppliers "A", "B" and "A_B". "_A_B_" would reach the server as A and
// B, so a run that would carry "A_B" in a list is refused before anything is sent, from the
// automatic and from the replication dialog alike; A and B chosen beside it are registered
// as they are.

#include "cli_rcd52301.h"
#include "tst_batch_fixture.h"
#include "tst_replica_fixture.h"

#include <QRadioButton>
#include <QScopeGuard>
#include <optional>

using namespace BatchTest;
using Rcd52300::frmAutoRelacCodRece;
using Rcd52300::frmReplicaRelacCodRece;

namespace {

enum class Dialog { Automatic, Replication };
using Keys = std::optional<QStringList>; // the suppliers checked in the list; none: "Todas"

const QString Refused = QStringLiteral(
    "error: O participante de código \"A_B\" não pode fazer parte de uma lista: o código contém \"_\", o separador "
    "da lista de participantes. Nada foi enviado ao servidor.");
const QString NoList = QStringLiteral("error: Não foram selecionados itens para lista!");
const QString Listed = QStringLiteral("list: Selecione os registros a serem cadastrados. | ");
const QString Context = QStringLiteral("Imposto: 01 IRRF") + CR + QStringLiteral("Código da Receita: 0561");
// Supplier 2's one relationship, which the replication dialog copies.
const QStringList Before = {"F:2:01:0588"};

} // namespace

Q_DECLARE_METATYPE(TestBackend)
Q_DECLARE_METATYPE(Dialog)
Q_DECLARE_METATYPE(Keys)

class BatchSeparatorTest : public QObject {
    Q_OBJECT

private:
    Fixture m_sqlite;
    Fixture m_postgres;
    bool m_postgresUp = false;
    Fixture *m_open = nullptr;

    static void addSuppliers(QSqlDatabase db)
    {
        exec(db, QStringLiteral("INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, NMRAZSOCFORN, IDTPIJURFORN) VALUES "
                                "('A', '11444777000161', 'Fornecedor A', 'J'), "
                                "('B', '22555888000172', 'Fornecedor B', 'J'), "
                                "('A_B', '33666999000183', 'Fornecedor A_B', 'J')"));
    }

    // Chooses the tax, the revenue code, suppliers and the given list in a new automatic
    // dialog, then confirms, as the user does.
    void runAutomatic(const Keys &keys)
    {
        CreateForm(frmAutoRelacCodRece, nullptr);
        const std::unique_ptr<Rcd52300::TfrmAutoRelacCodRece> dialog(frmAutoRelacCodRece);
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        for (const auto &[edit, text] : {std::pair{dialog->medCdImposto, "01"}, std::pair{dialog->medCodRece, "0561"}}) {
            edit->setFocus(Qt::OtherFocusReason);
            QTRY_VERIFY(edit->hasFocus());
            QTest::keyClicks(edit, QString::fromLatin1(text));
            QTest::keyClick(edit, Qt::Key_Tab);
            ReplicaTest::settle();
        }
        ReplicaTest::pick(*dialog->cbbTipoParticipante, QStringLiteral("Forncedor"));
        if (keys) {
            QTest::mouseClick(dialog->rbtListaParticipante, Qt::LeftButton);
            m_open->prompter().answerListKeys(*keys);
            QTest::mouseClick(dialog->btpParticipante, Qt::LeftButton);
        }
        QTest::mouseClick(dialog->sbtConfirma(), Qt::LeftButton);
    }

    // The replication dialog on supplier 2, onto the suppliers of the list.
    void runReplication(const Keys &keys)
    {
        QVERIFY(ReplicaTest::standOn(QStringLiteral("F"), QStringLiteral("2")));
        Rcd52300::TfrmReplicaRelacCodRece *dialog = ReplicaTest::openDialog();
        const auto close = qScopeGuard([] { ReplicaTest::closeDialog(); });
        QCOMPARE(dialog->medCodParticOrigem->text(), QStringLiteral("2"));
        ReplicaTest::pick(*dialog->cbbTipoParticDestino, QStringLiteral("Forncedor"));
        if (keys) {
            QTest::mouseClick(dialog->rbtListaParticDestino, Qt::LeftButton);
            m_open->prompter().answerListKeys(*keys);
            QTest::mouseClick(dialog->btpParticDestino, Qt::LeftButton);
        }
        QTest::mouseClick(dialog->sbtConfirma(), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        installEventBoundary();
        QVERIFY2(m_sqlite.start(TestBackend::Sqlite), qPrintable(m_sqlite.errorString()));
        addSuppliers(m_sqlite.db());
        if (TestServer::postgresAvailable()) {
            QVERIFY2(m_postgres.start(TestBackend::PostgreSql), qPrintable(m_postgres.errorString()));
            addSuppliers(m_postgres.db());
            m_postgresUp = true;
        }
    }

    void cleanup()
    {
        if (m_open)
            m_open->closeScreen();
        m_open = nullptr;
    }

    void listWithSeparator_data()
    {
        QTest::addColumn<TestBackend>("backend");
        QTest::addColumn<Dialog>("dialog");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("after");

        const Keys all;
        const QString replicated = QStringLiteral("Imposto: 01 IRRF") + CR + QStringLiteral("Código da Receita: 0588") + CR
                                   + QStringLiteral("Cadastro: 1 de 1");
        for (const auto &[label, backend] : {std::pair{"sqlite", TestBackend::Sqlite},
                                             std::pair{"postgresql", TestBackend::PostgreSql}}) {
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(label), QLatin1String(name))))
                       << backend;
            };
            // The list button refuses the choice and keeps the dialog's (empty) selection, so
            // the confirm finds no list.
            row("automatic, A_B alone") << Dialog::Automatic << Keys{{"A_B"}} << QStringList{Listed, Refused, NoList}
                                        << Before;
            row("automatic, A_B with A") << Dialog::Automatic << Keys{{"A", "A_B"}}
                                         << QStringList{Listed, Refused, NoList} << Before;
            row("automatic, A and B beside A_B") << Dialog::Automatic << Keys{{"A", "B"}}
                                                 << QStringList{Listed, done(2, Context)}
                                                 << QStringList{"F:2:01:0588", "F:A:01:0561", "F:B:01:0561"};
            // Every supplier: the server's answer holds A_B, which no list can carry.
            row("automatic, all suppliers") << Dialog::Automatic << all << QStringList{Refused} << Before;
            row("replication, A_B alone") << Dialog::Replication << Keys{{"A_B"}}
                                          << QStringList{Listed, Refused, NoList} << Before;
            row("replication, A and B beside A_B") << Dialog::Replication << Keys{{"A", "B"}}
                                                   << QStringList{Listed, done(2, replicated)}
                                                   << QStringList{"F:2:01:0588", "F:A:01:0588", "F:B:01:0588"};
            row("replication, all suppliers") << Dialog::Replication << all << QStringList{Refused} << Before;
        }
    }

    void listWithSeparator()
    {
        QFETCH(TestBackend, backend);
        QFETCH(Dialog, dialog);
        QFETCH(Keys, keys);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, after);
        if (backend == TestBackend::PostgreSql && !m_postgresUp)
            QSKIP("RCD_TEST_PG_URL is not set");
        m_open = backend == TestBackend::Sqlite ? &m_sqlite : &m_postgres;
        setRelations(m_open->db(), Before);
        m_open->openScreen();
        HookedPrompter &prompter = m_open->prompter();

        if (dialog == Dialog::Automatic)
            runAutomatic(keys);
        else
            runReplication(keys);

        QCOMPARE(shownLines(prompter.log()), shown);
        QVERIFY(!prompter.busyVisible());
        QCOMPARE(storedRelations(m_open->db()), sorted(after));
        if (after == Before)
            QVERIFY2(!m_open->calls().contains(QStringLiteral("SetRelacPartAuto")), qPrintable(m_open->calls().join(u' ')));
    }
};

QTEST_MAIN(BatchSeparatorTest)
#include "tst_batch_separator.moc"
