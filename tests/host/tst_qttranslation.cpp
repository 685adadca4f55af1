// Qt's own texts in the host as a clerk meets them: the context menu of an edit and the
// standard buttons of a dialog speak Portuguese once the host has installed Qt's translation.

#include "hostapp/qttranslation.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <memory>

class TestQtTranslation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(installQtTranslation()); }

    void editContextMenu_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("portuguese");
        QTest::newRow("copy") << "&Copy" << "&Copiar";
        QTest::newRow("paste") << "&Paste" << "C&olar";
        QTest::newRow("select all") << "Select All" << "Selecionar tudo";
    }
    void editContextMenu()
    {
        QFETCH(QString, english);
        QFETCH(QString, portuguese);
        QLineEdit edit("31.487.197/0001-40");
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (const QAction *action : menu->actions())
            texts << action->text().section(u'\t', 0, 0);
        QVERIFY2(texts.contains(portuguese), qPrintable(texts.join(" | ")));
        QVERIFY(!texts.contains(english));
    }

    void standardButtons()
    {
        QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove(u'&'), QStringLiteral("Cancelar"));
        QCOMPARE(buttons.button(QDialogButtonBox::Yes)->text().remove(u'&'), QStringLiteral("Sim"));
        QCOMPARE(buttons.button(QDialogButtonBox::No)->text().remove(u'&'), QStringLiteral("Não"));
    }
};

QTEST_MAIN(TestQtTranslation)
#include "tst_qttranslation.moc"
