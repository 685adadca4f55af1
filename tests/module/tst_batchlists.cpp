// The participant list selection of the main screen, on the shared database connection, on
// SQLite and on PostgreSQL: which rows the list dialog offers, in which order, with which
// revenue code, and what the caller gets back.

#include "tst_batch_fixture.h"

using namespace BatchTest;
using Rcd52300::frmRelacCodRece;

namespace {

// Compared character for character inside the "list: " log line, together with the selection
// handed to the dialog.
const QString Title = QStringLiteral("Selecione os registros a serem cadastrados.");

// The order counts as well as the labels, because offeredRows compares the whole list with the
// columns in data set order.
const QStringList SupplierColumns = {"COD:Código", "NMRAZSOC:Razão Social", "NRINSJURFORN:Inscrição",
                                     "IDTPIJURFORN:Tipo", "CDRECEITA:Código da Receita"};
const QStringList CustomerColumns = {"COD:Código", "NMRAZSOC:Razão Social", "NRINSJURCLIE:Inscrição",
                                     "IDTPIJURCLIE:Tipo", "NMFANTCLIE:Fantasia", "CDRECEITA:Código da Receita"};
const QStringList BranchColumns = {"COD:Código", "NMRAZSOC:Razão Social", "NMFILIAL:Nome", "NRINSJURFILI:Inscrição",
                                   "IDTPIJURFILI:Tipo", "CDRECEITA:Código da Receita"};

// Each entry reads type:code:tax:revenue code. Supplier 1 has a code only under tax 02, so with
// tax 01 it must be offered as "1=" and not as "1=5952". Customer 100 and branch 0010 are the only
// ones of their types with a code.
const QStringList Relations = {"F:2:01:0588", "F:12:01:0561", "F:1:02:5952", "C:100:01:0561", "L:0010:02:5952"};

// What the list dialog was shown: its columns as "FIELD:Label" and its rows as "COD=CDRECEITA".
struct Offered {
    QStringList columns;
    QStringList rows;
};

// Copies names and values out while the list is open. The queries are closed again when
// ListaParticipante returns, so nothing could be read from the source afterwards. Rows are taken
// by view position, so their order in the result is the order offered.
Offered snapshot(DataSource &source)
{
    Offered offered;
    const ClientDataSet &rows = *source.dataSet();
    for (int i = 0; i < rows.fieldCount(); ++i)
        offered.columns << rows.field(i).fieldName() + u':' + rows.field(i).displayLabel();
    const int cod = rows.fieldByName(QStringLiteral("COD")).index();
    const int receita = rows.fieldByName(QStringLiteral("CDRECEITA")).index();
    for (int row = 0; row < rows.viewRowCount(); ++row)
        offered.rows << rows.viewValue(row, cod).toString() + u'=' + rows.viewValue(row, receita).toString();
    return offered;
}

} // namespace

// Lets the enum travel through the test data table; addColumn and QFETCH work only with types
// known to the meta-type system.
Q_DECLARE_METATYPE(TestBackend)

class BatchListsTest : public QObject {
    Q_OBJECT

private:
    // Started once for the class; each test opens the backend it needs and cleanup() closes it.
    BothBackends m_backends;

private slots:
    void initTestCase()
    {
        installEventBoundary();
        m_backends.start();
    }

    // Qt Test calls this after each data row too, so a row never inherits the screen or the
    // prompter log of the row before it.
    void cleanup() { m_backends.close(); }

    void offeredRows_data()
    {
        // This column comes first, yet the lambdas below stream only the other five values:
        // addRows has to put the backend in before it calls them. A new column therefore goes
        // after this one and needs a value in each lambda.
        QTest::addColumn<TestBackend>("backend");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<QString>("imposto");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("rows");

        // Suppliers by company name: Alfa 2, Beta 12, Mu 7, Omega 21, Zeta 1.
        BothBackends::addRows("all suppliers with the tax's codes", [](QTestData &row) {
            // With tax 01 only 2 and 12 have a revenue code. 7 and 21 have no relation and 1 has
            // one for tax 02, but all three are still offered, with nothing after the "=".
            row << "F" << "" << "01" << SupplierColumns << QStringList{"2=0588", "12=0561", "7=", "21=", "1="};
        });
        // Whole codes: 2 and 21 occur in "_1_12_" only as parts of other codes.
        BothBackends::addRows("listed suppliers only", [](QTestData &row) {
            // The filter names 1 before 12, but the rows keep the company name order, Beta (12)
            // before Zeta (1).
            row << "F" << "_1_12_" << "01" << SupplierColumns << QStringList{"12=0561", "1="};
        });
        BothBackends::addRows("no tax: no revenue codes", [](QTestData &row) {
            // 2 and 12 do have codes under tax 01, so an empty tax must blank the column rather
            // than show the code of some tax. No row is dropped.
            row << "F" << "" << "" << SupplierColumns << QStringList{"2=", "12=", "7=", "21=", "1="};
        });
        // Customers and branches by code, as text.
        BothBackends::addRows("all customers", [](QTestData &row) {
            // Sorted as text, 10 and 100 come before 3. Customer 10 stays without a code although
            // 100, which begins with the same digits, has one.
            row << "C" << "" << "01" << CustomerColumns << QStringList{"10=", "100=0561", "3="};
        });
        BothBackends::addRows("all branches", [](QTestData &row) {
            row << "L" << "" << "02" << BranchColumns << QStringList{"0001=", "0002=", "0010=5952"};
        });
        BothBackends::addRows("listed branch", [](QTestData &row) {
            row << "L" << "_0010_" << "02" << BranchColumns << QStringList{"0010=5952"};
        });
    }

    void offeredRows()
    {
        QFETCH(TestBackend, backend);
        QFETCH(QString, tipo);
        QFETCH(QString, filtro);
        QFETCH(QString, imposto);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, rows);

        // Relations are stored again for each row. A null fixture means the PostgreSQL backend has
        // no server to run on, which skips the row instead of failing it.
        Fixture *fixture = m_backends.open(backend, Relations);
        if (!fixture)
            QSKIP("RCD_TEST_PG_URL is not set");
        HookedPrompter &prompter = fixture->prompter();
        Offered offered;
        // The hook runs while the list is being offered, the only time its data set can be read.
        // It must be set before the call below.
        prompter.whileListing = [&](DataSource &source) { offered = snapshot(source); };
        // The answer has no link to the rows offered: neither customers nor branches have a 7 or a
        // 2. Getting it back unchanged shows that the caller receives what the dialog returned, in
        // the dialog's order.
        prompter.answerList(QStringLiteral("_7_2_"));

        QString result;
        QVERIFY(runGuarded([&] {
            result = frmRelacCodRece->ListaParticipante(tipo, QStringLiteral("_"), filtro, imposto,
                                                        QStringLiteral("SelList_inf"));
        }));

        QCOMPARE(offered.columns, columns);
        QCOMPARE(offered.rows, rows);
        QCOMPARE(result, QStringLiteral("_7_2_"));
        // The current selection goes into the dialog as it is; the busy caption stays up while
        // the dialog is open.
        QCOMPARE(prompter.log(), (QStringList{QStringLiteral("busy: Carregando lista."),
                                              QStringLiteral("list: ") + Title + QStringLiteral(" | _"),
                                              QStringLiteral("busy off")}));
        // All three queries are checked whatever the type, so one opened for the wrong type would
        // be noticed too.
        for (TADOIBQuery *query : {frmRelacCodRece->qryFornecedor, frmRelacCodRece->qryCliente,
                                   frmRelacCodRece->qryFilial})
            QVERIFY(!query->Active());
        // The list comes from the database connection alone; the application server must see no
        // call.
        QCOMPARE(fixture->server().calls(), QStringList());
    }

    void unknownTypeKeepsTheSelection_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::newRow("empty") << "";
        QTest::newRow("lower case") << "f";
        QTest::newRow("unknown letter") << "X";
    }

    // A type other than F, C or L is refused with a message, not with a failure: runGuarded still
    // reports completion, and the selection passed in comes back. The match is case sensitive, so
    // "f" is refused as well.
    void unknownTypeKeepsTheSelection()
    {
        QFETCH(QString, tipo);
        m_backends.open(TestBackend::Sqlite, Relations);

        QString result;
        QVERIFY(runGuarded([&] {
            result = frmRelacCodRece->ListaParticipante(tipo, QStringLiteral("_1_"), QString(), QStringLiteral("01"),
                                                        QStringLiteral("SelList_inf"));
        }));

        QCOMPARE(result, QStringLiteral("_1_"));
        // The indicator goes before the message, so the error box is not shown under a busy
        // caption.
        QCOMPARE(m_backends.opened().prompter().log(),
                 (QStringList{QStringLiteral("busy: Carregando lista."), QStringLiteral("busy off"),
                              QStringLiteral("error: Necessário informar tipo de participante.")}));
    }

    // The database cannot be opened: the command ends with the failure, the busy indicator
    // goes and the caller's selection is not touched.
    void databaseFailureEndsTheCommand()
    {
        m_backends.open(TestBackend::Sqlite, Relations);
        // Set after open(), so that the fixture comes up normally and the failure falls inside
        // ListaParticipante.
        HostSettings::instance().setDbUrl(QStringLiteral("sqlite:/nonexistent/rcd/none.sqlite"));
        QString selection = QStringLiteral("_1_");

        // The failure leaves the lambda before the assignment happens, which is why selection
        // still holds "_1_" below.
        const bool completed = runGuarded([&] {
            selection = frmRelacCodRece->ListaParticipante(QStringLiteral("F"), selection, QString(),
                                                           QStringLiteral("01"), QStringLiteral("SelList_inf"));
        });

        QVERIFY(!completed);
        QCOMPARE(selection, QStringLiteral("_1_"));
        const QStringList log = m_backends.opened().prompter().log();
        // Checked first because at(2) below needs three entries; QCOMPARE leaves the test when the
        // size differs.
        QCOMPARE(log.size(), 3);
        QCOMPARE(log.mid(0, 2), (QStringList{QStringLiteral("busy: Carregando lista."), QStringLiteral("busy off")}));
        // Only the prefix is fixed. The rest of the text is printed if the check fails, and is not
        // compared.
        QVERIFY2(log.at(2).startsWith(QStringLiteral("error: ")), qPrintable(log.at(2)));
        QVERIFY(!m_backends.opened().prompter().busyVisible());
        QVERIFY(!frmRelacCodRece->qryFornecedor->Active());
    }
};

QTEST_MAIN(BatchListsTest)
#include "tst_batchlists.moc"
