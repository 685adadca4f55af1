// The two dialogs that run the batch registration, as the user sees them: the colour each
// input and display box actually paints, read from the rendered widget rather than from its
// palette, since a control may paint with another role than the one set.

#include "contracts/hostframework.h"
#include "mainscreenfixture.h"
#include "screens/Cli_rcd52301/cli_rcd52301.h"
#include "screens/Cli_rcd52302/cli_rcd52302.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace Rcd52300;

namespace {

enum class Dialog { Automatico, Replicacao };

// The colour at the middle of the left third of the widget, where neither text (the boxes
// are empty) nor a drop-down arrow is drawn.
QColor painted(QWidget &widget)
{
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 3, image.height() / 2);
}

bool near(const QColor &a, const QColor &b)
{
    const int tolerance = 12;
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Whether shown is expected as the style paints it: the same colour or, on a face the style
// shades (a drop-down list is drawn as a button, lighter and less saturated), the same hue
// keeping a visible part of its saturation. A grey where a tint was asked for is neither.
bool paintsAs(const QColor &shown, const QColor &expected)
{
    if (near(shown, expected))
        return true;
    return expected.hsvSaturation() > 0 && shown.hsvSaturation() >= expected.hsvSaturation() / 4
           && qAbs(shown.hsvHue() - expected.hsvHue()) <= 10;
}

} // namespace

Q_DECLARE_METATYPE(Dialog)
Q_DECLARE_METATYPE(QPalette::ColorRole)

class BatchDialogsLayoutTest : public QObject {
    Q_OBJECT

private:
    MainScreenFixture m_fixture;
    std::unique_ptr<TfrmRotiGeral> m_dialog;

    TfrmRotiGeral &open(Dialog which)
    {
        if (which == Dialog::Automatico) {
            CreateForm(frmAutoRelacCodRece, nullptr);
            m_dialog.reset(frmAutoRelacCodRece);
        } else {
            CreateForm(frmReplicaRelacCodRece, nullptr);
            m_dialog.reset(frmReplicaRelacCodRece);
        }
        m_dialog->show();
        return *m_dialog;
    }

    // Opened and made the active window, so the focus and the keys reach it.
    TfrmRotiGeral &openActive(Dialog which)
    {
        TfrmRotiGeral &dialog = open(which);
        QApplication::setActiveWindow(&dialog);
        if (!QTest::qWaitForWindowActive(&dialog))
            qWarning("the dialog did not become active");
        return dialog;
    }

private slots:
    void initTestCase() { installEventBoundary(); }

    void init()
    {
        // No participant of its own on the main screen: the replication dialog opens empty.
        QVERIFY2(m_fixture.start(MainScreenFixture::Seed::NoRelationships), qPrintable(m_fixture.error()));
        QVERIFY(m_fixture.openScreen());
    }

    void cleanup()
    {
        m_dialog.reset();
        QVERIFY2(m_fixture.finish(), qPrintable(m_fixture.error()));
    }

    void colours_data()
    {
        QTest::addColumn<Dialog>("dialog");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QPalette::ColorRole>("role");

        // Inputs the user fills in show the tooltip background, the drop-down lists included.
        for (const char *name : {"medCdImposto", "medCodRece", "cbbTipoParticipante"})
            QTest::addRow("automatic, %s", name) << Dialog::Automatico << name << QPalette::ToolTipBase;
        for (const char *name : {"cbbTipoParticOrigem", "medCodParticOrigem", "dbgImpPart", "cbbTipoParticDestino"})
            QTest::addRow("replication, %s", name) << Dialog::Replicacao << name << QPalette::ToolTipBase;
        // Display-only boxes show the button face.
        for (const char *name : {"edtInscParticOrigem", "edtNmParticOrigem"})
            QTest::addRow("replication, %s", name) << Dialog::Replicacao << name << QPalette::Button;
    }

    void colours()
    {
        QFETCH(Dialog, dialog);
        QFETCH(QString, widget);
        QFETCH(QPalette::ColorRole, role);

        QWidget *control = open(dialog).findChild<QWidget *>(widget);
        QVERIFY2(control, qPrintable(widget));
        const QColor expected = QApplication::palette().color(role);
        const QColor shown = painted(*control);
        QVERIFY2(paintsAs(shown, expected), qPrintable(QStringLiteral("%1 paints %2, expected %3")
                                                       .arg(widget, shown.name(), expected.name())));
    }

    void opensWithTheFocusOnTheFirstInput_data()
    {
        QTest::addColumn<Dialog>("dialog");
        QTest::addColumn<QString>("first");
        QTest::newRow("automatic") << Dialog::Automatico << "medCdImposto";
        QTest::newRow("replication") << Dialog::Replicacao << "cbbTipoParticOrigem";
    }

    void opensWithTheFocusOnTheFirstInput()
    {
        QFETCH(Dialog, dialog);
        QFETCH(QString, first);
        openActive(dialog);
        QWidget *focused = QApplication::focusWidget();
        QCOMPARE(focused ? focused->objectName() : QStringLiteral("(none)"), first);
    }

    // A click anywhere in an empty code edit, then the code typed: every digit lands.
    void aCodeTypedAfterAClickInTheEmptyEditLands_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<double>("where"); // share of the edit's width
        QTest::addColumn<QString>("typed");
        QTest::newRow("tax, middle") << "medCdImposto" << 0.5 << "01";
        QTest::newRow("tax, right end") << "medCdImposto" << 0.9 << "01";
        QTest::newRow("revenue code, middle") << "medCodRece" << 0.5 << "0588";
    }

    void aCodeTypedAfterAClickInTheEmptyEditLands()
    {
        QFETCH(QString, edit);
        QFETCH(double, where);
        QFETCH(QString, typed);
        auto *code = openActive(Dialog::Automatico).findChild<MaskEdit *>(edit);
        QVERIFY(code);
        QTest::mouseClick(code, Qt::LeftButton, {}, QPoint(int(code->width() * where), code->height() / 2));
        QVERIFY(code->hasFocus());
        QTest::keyClicks(code, typed);
        QCOMPARE(code->text(), typed);
        QCOMPARE(m_fixture.prompter().log(), QStringList());
    }
};

QTEST_MAIN(BatchDialogsLayoutTest)
#include "tst_batchdialogs_layout.moc"
