// Quitting the host while the main screen holds changes the server has not taken: the host's
// main window asks before it quits, and such rows are marked in the grid's indicator column
// until they are sent. Real window, real screen, real server.

#include "mainscreenfixture.h"

#include "contracts/hostframework.h"
#include "hostapp/mainwindow.h"
#include "widgets/datasetmodel.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QTest>

using Rcd52300::TfrmRelacCodRece;

namespace {

enum class Pending { Nothing, Typed, Refused };
enum class Quit { Sair, CloseButton };

const QString Question = QStringLiteral("confirm: Há alterações não enviadas ao servidor. Deseja sair mesmo assim?");

// The indicator column of a grid: its mark for each row.
QStringList marks(DBGrid &grid)
{
    QStringList out;
    for (int row = 0; row < grid.model()->rowCount(); ++row)
        out << grid.model()->headerData(row, Qt::Vertical).toString();
    return out;
}

} // namespace

Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(Pending)
Q_DECLARE_METATYPE(Quit)

class TestPendingExit : public QObject {
    Q_OBJECT

    MainScreenFixture fixture;
    std::unique_ptr<MainWindow> window;
    TfrmRelacCodRece *screen = nullptr;

    // Someone else changes the default of 01 after the screen loaded it; the user then
    // changes it too, so the server refuses the save and the change stays pending.
    void saveRefused()
    {
        QVERIFY2(fixture.exec("UPDATE RELACCODRECIMP SET CDRECEITA = '0561' WHERE CDIMPOSTO = '01'"),
                 qPrintable(fixture.error()));
        pressKey(Qt::Key_End);
        typeKeys("0588");
        screen->mnuGravar()->trigger();
        QCOMPARE(screen->cdsRelacPorImp->changeCount(), 1);
        const QStringList refused = shownLines(fixture.prompter().log());
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused.first().startsWith("error: "), qPrintable(refused.first()));
        fixture.prompter().clearLog();
    }

private slots:
    void initTestCase()
    {
        installEventBoundary();
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void init()
    {
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY2(fixture.start(), qPrintable(fixture.error()));
        screen = fixture.openScreen();
        QVERIFY(screen);
        QVERIFY(window->mdiArea()->isAncestorOf(screen));
        QVERIFY(focusInto(*screen->dbgPadrao()));
        fixture.settledCalls();
    }

    void cleanup()
    {
        QVERIFY2(fixture.finish(), qPrintable(fixture.error()));
        window.reset();
    }

    void quitting_data()
    {
        QTest::addColumn<Pending>("pending");
        QTest::addColumn<Quit>("quit");
        QTest::addColumn<Answer>("answer"); // Closed stands for "not asked" where pending is Nothing
        QTest::addColumn<bool>("quits");
        QTest::newRow("nothing pending, Sair") << Pending::Nothing << Quit::Sair << Answer::Closed << true;
        QTest::newRow("nothing pending, close button") << Pending::Nothing << Quit::CloseButton << Answer::Closed << true;
        QTest::newRow("typed, not saved, No") << Pending::Typed << Quit::Sair << Answer::No << false;
        QTest::newRow("typed, not saved, Yes") << Pending::Typed << Quit::CloseButton << Answer::Yes << true;
        QTest::newRow("refused by the server, No") << Pending::Refused << Quit::CloseButton << Answer::No << false;
        QTest::newRow("refused by the server, box closed") << Pending::Refused << Quit::Sair << Answer::Closed << false;
        QTest::newRow("refused by the server, Yes") << Pending::Refused << Quit::Sair << Answer::Yes << true;
    }
    void quitting()
    {
        QFETCH(Pending, pending);
        QFETCH(Quit, quit);
        QFETCH(Answer, answer);
        QFETCH(bool, quits);
        if (pending == Pending::Typed) {
            pressKey(Qt::Key_End);
            typeKeys("0588");
        } else if (pending == Pending::Refused) {
            saveRefused();
        }
        if (pending != Pending::Nothing)
            fixture.prompter().answerConfirm(answer);

        if (quit == Quit::Sair)
            pressKey(Qt::Key_Q, Qt::ControlModifier); // Arquivo → Sair
        else
            window->close();

        QCOMPARE(shownLines(fixture.prompter().log()), pending == Pending::Nothing ? QStringList() : QStringList{Question});
        QCOMPARE(window->isVisible(), !quits);
        // Staying keeps the change as it was.
        if (pending == Pending::Typed)
            QCOMPARE(screen->cdsRelacPorImp->state(), DataSetState::Edit);
        if (pending == Pending::Refused)
            QCOMPARE(screen->cdsRelacPorImp->changeCount(), 1);
    }

    void pendingRowsAreMarked()
    {
        DBGrid &grid = *screen->dbgPadrao();
        QVERIFY(grid.verticalHeader()->isVisible());
        QCOMPARE(marks(grid), (QStringList{"", ""}));
        pressKey(Qt::Key_End);
        typeKeys("0588");
        QCOMPARE(marks(grid), (QStringList{DataSetModel::PendingMark, ""}));
        pressKey(Qt::Key_Escape);
        pressKey(Qt::Key_Escape);
        QCOMPARE(screen->cdsRelacPorImp->state(), DataSetState::Browse);
        QCOMPARE(marks(grid), (QStringList{"", ""}));

        saveRefused();
        QCOMPARE(marks(grid), (QStringList{DataSetModel::PendingMark, ""}));
        // The other user puts 01 back; the next save carries the pending change, and the mark goes.
        QVERIFY2(fixture.exec("UPDATE RELACCODRECIMP SET CDRECEITA = '1708' WHERE CDIMPOSTO = '01'"),
                 qPrintable(fixture.error()));
        QVERIFY(focusInto(grid));
        pressKey(Qt::Key_Down);
        pressKey(Qt::Key_End);
        typeKeys("8109");
        QCOMPARE(marks(grid), (QStringList{DataSetModel::PendingMark, DataSetModel::PendingMark}));
        screen->mnuGravar()->trigger();
        QCOMPARE(shownLines(fixture.prompter().log()), QStringList());
        QCOMPARE(screen->cdsRelacPorImp->changeCount(), 0);
        QCOMPARE(marks(grid), (QStringList{"", ""}));
    }
};

QTEST_MAIN(TestPendingExit)
#include "tst_pendingexit.moc"
