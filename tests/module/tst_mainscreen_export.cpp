// "Exportar" of the main screen: the grid in use goes to a spreadsheet file as the user sees
// it, registration numbers in their masks included, chosen through the save dialog.

#include "mainscreenfixture.h"

#include "contracts/hostframework.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Rcd52300::TfrmRelacCodRece;

// Exports the grid of the current tab through a scripted save dialog and compares the written file
// byte for byte. Each test starts the fixture itself, since one of them adds a row before the
// screen opens; cleanup finishes it. The save path is queued in the prompter before the export is
// triggered, and the prompter's log then shows which dialogs and errors appeared. The second test
// covers a cancelled dialog and a folder that doesn't exist.
class TestMainScreenExport : public QObject {
    Q_OBJECT

    MainScreenFixture fixture;
    // Deleted with its contents when the test object goes away.
    QTemporaryDir dir;

private slots:
    void initTestCase() { installEventBoundary(); }
    void cleanup() { QVERIFY2(fixture.finish(), qPrintable(fixture.error())); }

    void exportsTheGridInUse_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("grid");
        // Bytes rather than text, so that the byte order mark and the line ends are compared too.
        QTest::addColumn<QByteArray>("content");

        // The file starts with the UTF-8 byte order mark, separates cells with semicolons and ends
        // each line, the last included, with CR LF.
        QTest::newRow("defaults") << "Por Imposto" << "dbgPadrao"
                                  << QByteArray("\xEF\xBB\xBF") + QString("Código;Nome;Código da Receita\r\n"
                                                                          "01;IRRF;1708\r\n"
                                                                          "02;PIS;5979\r\n").toUtf8();
        // CNPJ and CPF each in its own mask, as dbgParticipante draws them; none for Delta.
        QTest::newRow("participants") << "Por Participante" << "dbgParticipante"
                                      << QByteArray("\xEF\xBB\xBF") + QString("Tipo;Inscrição;Razão Social\r\n"
                                                                              "Forncedor;11.222.333/0001-81;Alfa Serviços Ltda\r\n"
                                                                              "Forncedor;123.456.789-09;Beta Consultor\r\n"
                                                                              "Forncedor;;Delta sem Inscrição\r\n"
                                                                              "Cliente;45.997.418/0001-53;Cliente Dez Ltda\r\n"
                                                                              "Filial;60.701.190/0001-04;Empresa Matriz S.A.\r\n").toUtf8();
    }

    void exportsTheGridInUse()
    {
        QFETCH(QString, tab);
        QFETCH(QString, grid);
        QFETCH(QByteArray, content);
        QVERIFY2(fixture.start(), qPrintable(fixture.error()));
        // Stored before openScreen, so that the screen finds the relation when it loads.
        QVERIFY2(fixture.exec("INSERT INTO RELACCODRECPART (IDTIPO, CDFORNECED, CDIMPOSTO, CDRECEITA) VALUES ('F', '2', '01', '0588')"),
                 qPrintable(fixture.error()));
        TfrmRelacCodRece *screen = fixture.openScreen();
        QVERIFY(screen);
        // The screen opens on "Por Imposto", so the other tab alone needs a switch.
        if (tab == "Por Participante")
            screen->mnuPorPaticipacao->trigger();
        // The shared data source must already follow the grid under test, or the export would take
        // the wrong rows.
        QCOMPARE(screen->dtsPadrao()->dataSet(), screen->findChild<DBGrid *>(grid)->dataSet());
        QVERIFY(screen->sbtExportar()->isEnabled());

        // Named after the grid, so the data rows don't overwrite each other's file.
        const QString path = dir.filePath(grid + ".csv");
        fixture.prompter().answerSaveFile(path);
        // Uses the button here; the next test goes through the menu action.
        QTest::mouseClick(screen->sbtExportar(), Qt::LeftButton);
        // A successful export shows the save dialog and no message after it.
        QCOMPARE(shownLines(fixture.prompter().log()), QStringList{"save: Exportar para planilha"});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }

    void cancelledOrUnwritableLeavesNothing()
    {
        QVERIFY2(fixture.start(), qPrintable(fixture.error()));
        TfrmRelacCodRece *screen = fixture.openScreen();
        QVERIFY(screen);
        const QString path = dir.filePath("cancelado.csv");
        // The answers are used in order: the empty path cancels the first export, the missing
        // folder makes the second fail.
        fixture.prompter().answerSaveFile("");
        fixture.prompter().answerSaveFile(dir.filePath("no/such/folder/x.csv"));
        screen->mnuExportar()->trigger();
        QVERIFY(!QFile::exists(path));
        screen->mnuExportar()->trigger();
        const QStringList shown = shownLines(fixture.prompter().log());
        // Two save dialogs and one error: cancelling added no message.
        QCOMPARE(shown.size(), 3);
        // The text is compared up to the path; whatever follows it is left open.
        QVERIFY2(shown.last().startsWith(QStringLiteral("error: Não foi possível gravar o arquivo ") + dir.filePath("no/such/folder/x.csv")),
                 qPrintable(shown.last()));
    }
};

QTEST_MAIN(TestMainScreenExport)
#include "tst_mainscreen_export.moc"
