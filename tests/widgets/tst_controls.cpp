// The smaller controls: which changes count as the user's, pages by name, and the event guard.
#include "widgets/dbgrid.h"
#include "widgets/dropdowncombo.h"
#include "widgets/eventguard.h"
#include "widgets/notebook.h"
#include "widgets/pagecontrol.h"

#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <stdexcept>

class TestControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { EventGuard::install({}); }

    void pageControlChangeOnlyFromTheUser_data();
    void pageControlChangeOnlyFromTheUser();
    void pageControlTabsAreNeverCut();
    void comboChangeOnlyFromTheUser_data();
    void comboChangeOnlyFromTheUser();
    void notebookPagesByName();
    void eventGuardRunners();
};

void TestControls::pageControlChangeOnlyFromTheUser_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("changes");
    QTest::newRow("click on the tab") << "click" << 1;
    QTest::newRow("Ctrl+Tab") << "ctrl+tab" << 1;
    QTest::newRow("Ctrl+Tab inside a grid on the page") << "grid ctrl+tab" << 1;
    QTest::newRow("SetActivePage") << "set" << 0;
    QTest::newRow("click on the tab already shown") << "same" << 0;
}

void TestControls::pageControlChangeOnlyFromTheUser()
{
    QFETCH(QString, how);
    QFETCH(int, changes);

    TCustomPageControl98 pages;
    int fired = 0;
    QWidget *seen = nullptr;
    pages.onChange = [&] {
        ++fired;
        seen = pages.ActivePage();
    };
    QWidget *first = new DBGrid;
    auto *second = new QLabel(QStringLiteral("b"));
    pages.addTab(first, QStringLiteral("Por Imposto"));
    pages.addTab(second, QStringLiteral("Por Participante"));
    pages.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pages));
    QCOMPARE(fired, 0); // adding the first tab made it current, by code

    QTabBar *bar = pages.tabBar();
    if (how == QLatin1String("click"))
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    else if (how == QLatin1String("ctrl+tab"))
        QTest::keyClick(&pages, Qt::Key_Tab, Qt::ControlModifier);
    else if (how == QLatin1String("grid ctrl+tab"))
        QTest::keyClick(first, Qt::Key_Tab, Qt::ControlModifier);
    else if (how == QLatin1String("set"))
        pages.SetActivePage(second);
    else
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());

    QCOMPARE(fired, changes);
    QCOMPARE(pages.ActivePage(), how == QLatin1String("same") ? first : second);
    if (changes)
        QCOMPARE(seen, second); // the handler sees the new page
}

void TestControls::pageControlTabsAreNeverCut()
{
    TCustomPageControl98 pages;
    pages.addTab(new QLabel, QStringLiteral("Relacionamento por Imposto e Receita"));
    pages.addTab(new QLabel, QStringLiteral("Relacionamento por Participante"));
    pages.resize(120, 80);
    pages.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pages));
    QCOMPARE(pages.tabBar()->elideMode(), Qt::ElideNone);
    QVERIFY(!pages.tabBar()->usesScrollButtons());
    const QFontMetrics metrics(pages.tabBar()->font());
    for (int i = 0; i < pages.count(); ++i)
        QVERIFY(pages.tabBar()->tabRect(i).width() >= metrics.horizontalAdvance(pages.tabText(i)));
}

void TestControls::comboChangeOnlyFromTheUser_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("changes");
    QTest::addColumn<int>("index");
    QTest::newRow("Down picks the next") << "down" << 1 << 1;
    QTest::newRow("setItemIndex") << "set" << 0 << 2;
    QTest::newRow("setItemIndex -1 chooses nothing") << "none" << 0 << -1;
    QTest::newRow("an index out of range chooses nothing") << "out" << 0 << -1;
}

void TestControls::comboChangeOnlyFromTheUser()
{
    QFETCH(QString, how);
    QFETCH(int, changes);
    QFETCH(int, index);

    DropDownCombo combo;
    combo.addItems({QStringLiteral("Forncedor"), QStringLiteral("Cliente"), QStringLiteral("Filial")});
    QVERIFY(!combo.isEditable());
    combo.setItemIndex(0);
    int fired = 0;
    QString seen;
    combo.onChange = [&] {
        ++fired;
        seen = combo.currentText();
    };

    if (how == QLatin1String("down"))
        QTest::keyClick(&combo, Qt::Key_Down);
    else if (how == QLatin1String("set"))
        combo.setItemIndex(2);
    else if (how == QLatin1String("none"))
        combo.setItemIndex(-1);
    else
        combo.setItemIndex(7);

    QCOMPARE(fired, changes);
    QCOMPARE(combo.itemIndex(), index);
    if (changes)
        QCOMPARE(seen, QStringLiteral("Cliente"));
}

void TestControls::notebookPagesByName()
{
    TNotebook book;
    auto *first = new QWidget;
    auto *second = new QWidget;
    QCOMPARE(book.activePage(), QString());
    book.addPage(QStringLiteral("pagTodas"), first);
    book.addPage(QStringLiteral("pagLista"), second);
    QCOMPARE(book.pageNames(), (QStringList{QStringLiteral("pagTodas"), QStringLiteral("pagLista")}));
    QCOMPARE(book.page(QStringLiteral("pagLista")), second);
    QCOMPARE(book.activePage(), QStringLiteral("pagTodas"));

    QVERIFY(book.setActivePage(QStringLiteral("pagLista")));
    QCOMPARE(book.currentWidget(), second);
    QVERIFY(!book.setActivePage(QStringLiteral("nenhuma")));
    QCOMPARE(book.activePage(), QStringLiteral("pagLista"));
    QCOMPARE(book.page(QStringLiteral("nenhuma")), nullptr);
}

void TestControls::eventGuardRunners()
{
    // The default runner stops every failure and says whether the handler ran through.
    QVERIFY(EventGuard::run([] {}));
    QVERIFY(!EventGuard::run([] { throw std::runtime_error("falhou"); }));
    QVERIFY(!EventGuard::run([] { throw 42; }));

    QStringList seen;
    EventGuard::install([&](const std::function<void()> &handler) {
        seen << QStringLiteral("run");
        handler();
        return true;
    });
    int ran = 0;
    QVERIFY(EventGuard::run([&] { ++ran; }));
    QCOMPARE(ran, 1);
    QCOMPARE(seen, QStringList{QStringLiteral("run")});
    // A runner that lets the failure through still does not let it out of run().
    QVERIFY(!EventGuard::run([] { throw std::runtime_error("escapou"); }));

    EventGuard::install({});
    QVERIFY(!EventGuard::run([] { throw std::runtime_error("de novo"); }));
    QCOMPARE(seen.size(), 2);
}

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
