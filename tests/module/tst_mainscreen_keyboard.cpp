// The main screen as a clerk works it all day with keyboard and mouse: every key typed lands,
// the grid's own buttons show, the focus stays where work goes on, the keys the grid does not
// use still work. Real keys and clicks on the real grids, against the real server.

#include "mainscreenfixture.h"

#include "hostframework.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPainter>
#include <QStyleOptionButton>
#include <QTest>

using Rcd52300::TfrmRelacCodRece;

namespace {

enum class TaxGrid { Defaults, Participant };

// How a user opens a cell's editor without typing into it.
void openEditor(DBGrid &grid, const QString &how)
{
    const QPoint cell = grid.visualRect(grid.currentIndex()).center();
    if (how == QLatin1String("F2"))
        QTest::keyClick(&grid, Qt::Key_F2);
    else if (how == QLatin1String("Enter"))
        QTest::keyClick(&grid, Qt::Key_Return);
    else if (how == QLatin1String("click"))
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell);
    else
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell);
}

// The share of pixels of two images of one size that differ by no more than a little in
// every channel.
double sameShare(const QImage &a, const QImage &b)
{
    int same = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            same += qAbs(p.red() - q.red()) <= 8 && qAbs(p.green() - q.green()) <= 8 && qAbs(p.blue() - q.blue()) <= 8;
        }
    return double(same) / (a.width() * a.height());
}

// The "..." button as the grid's style draws it, on the cell's background.
QImage ellipsisButton(const DBGrid &grid, QSize size, const QColor &background)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    QStyleOptionButton button;
    button.initFrom(&grid);
    button.rect = QRect(QPoint(0, 0), size);
    button.state |= QStyle::State_Raised;
    button.text = QStringLiteral("...");
    grid.style()->drawControl(QStyle::CE_PushButton, &button, &painter, &grid);
    return image;
}

} // namespace

Q_DECLARE_METATYPE(TaxGrid)

class TestMainScreenKeyboard : public QObject {
    Q_OBJECT

    MainScreenFixture fixture;
    TfrmRelacCodRece *screen = nullptr;

    DBGrid &grid(TaxGrid which) { return which == TaxGrid::Defaults ? *screen->dbgPadrao() : *screen->dbgImpPart; }
    ClientDataSet &rows(TaxGrid which)
    {
        return which == TaxGrid::Defaults ? *screen->cdsRelacPorImp : *screen->cdsRelacPartImp;
    }

    // The tab of the grid shown, the grid focused on its first row.
    bool showGrid(TaxGrid which)
    {
        if (which == TaxGrid::Participant)
            screen->mnuPorPaticipacao->trigger();
        return focusInto(grid(which));
    }

    // A click on a cell of the current row, as the user picks a column.
    void clickColumn(DBGrid &grid, const char *field)
    {
        const QModelIndex cell = grid.model()->index(grid.currentIndex().row(), IndiceCol(grid, field));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
    }

    QString storedRevenue(TaxGrid which, const char *tax)
    {
        if (which == TaxGrid::Defaults)
            return fixture.value("SELECT CDRECEITA FROM RELACCODRECIMP WHERE CDIMPOSTO = ?", {QString::fromLatin1(tax)})
                .toString();
        return fixture
            .value("SELECT CDRECEITA FROM RELACCODRECPART WHERE CDFORNECED = '1' AND CDIMPOSTO = ?",
                   {QString::fromLatin1(tax)})
            .toString();
    }

private slots:
    void initTestCase() { installEventBoundary(); }

    void init()
    {
        QVERIFY2(fixture.start(), qPrintable(fixture.error()));
        screen = fixture.openScreen();
        QVERIFY(screen);
        fixture.settledCalls();
    }

    void cleanup() { QVERIFY2(fixture.finish(), qPrintable(fixture.error())); }

    // A stored row's revenue code: the editor is opened first, then the code typed. The
    // before-edit rules move the selection to the tax code and back; no key is lost.
    void everyKeyTypedIntoAnOpenedEditorLands_data()
    {
        QTest::addColumn<TaxGrid>("which");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("typed");
        for (const char *how : {"click", "F2", "Enter", "double click"}) {
            QTest::addRow("defaults, %s", how) << TaxGrid::Defaults << how << "0588";
            QTest::addRow("participant, %s", how) << TaxGrid::Participant << how << "1708";
        }
    }

    void everyKeyTypedIntoAnOpenedEditorLands()
    {
        QFETCH(TaxGrid, which);
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QVERIFY(showGrid(which));
        QCOMPARE(value(rows(which), "CDIMPOSTO"), QStringLiteral("01"));
        clickColumn(grid(which), "CDRECEITA");
        QCOMPARE(grid(which).selectedIndex(), IndiceCol(grid(which), "CDRECEITA"));

        openEditor(grid(which), how);
        QVERIFY(grid(which).isEditorOpen());
        typeKeys(typed);
        QCOMPARE(rows(which).state(), DataSetState::Edit);
        QTest::mouseClick(screen->sbtGravar(), Qt::LeftButton);

        QCOMPARE(shownLines(fixture.prompter().log()), QStringList());
        QCOMPARE(rows(which).state(), DataSetState::Browse);
        QCOMPARE(value(rows(which), "CDRECEITA"), typed);
        QCOMPARE(storedRevenue(which, "01"), typed);
    }

    // The screen fills the registration number's cells itself; the search button of a new
    // participant row stays visible on top of that.
    void theParticipantSearchButtonShows()
    {
        screen->mnuPorPaticipacao->trigger();
        DBGrid &participants = *screen->dbgParticipante;
        QVERIFY(focusInto(participants));
        screen->mnuIncluir()->trigger();
        QCOMPARE(screen->cdsRelacPorPartic->state(), DataSetState::Insert);
        clickColumn(participants, "NRINSJUR");
        QCOMPARE(participants.selectedIndex(), IndiceCol(participants, "NRINSJUR"));
        const QRect button = participants.editButtonRect();
        QVERIFY(!button.isEmpty());

        const QImage shown = participants.viewport()->grab().toImage();
        const QRect cell = participants.visualRect(participants.currentIndex());
        const QColor background = shown.pixelColor(cell.left() + 3, cell.center().y());
        const QImage expected = ellipsisButton(participants, button.size(), background);
        QVERIFY2(sameShare(shown.copy(button), expected) > 0.95,
                 qPrintable(QStringLiteral("the button's area shows %1% of the button")
                                .arg(int(100 * sameShare(shown.copy(button), expected)))));
    }
};

QTEST_MAIN(TestMainScreenKeyboard)
#include "tst_mainscreen_keyboard.moc"
