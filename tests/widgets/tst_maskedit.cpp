// Masked edits with the stored masks: what the user can type, what shows, what is stored.
#include "widgets/maskedit.h"

#include <QSignalSpy>
#include <QTest>

// Drives a MaskEdit by key clicks, setText() and mouse clicks, and compares text(), the stored
// value, with displayText(), what the user sees. Qt Test pairs each slot with the _data slot of
// the same name and runs it once per row, each time on a new widget. QFETCH looks columns up by
// name, so names and types must match on both sides.
class TestMaskEdit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typing_data();
    void typing();
    void settingAValue_data();
    void settingAValue();
    void signalsOfALineEdit();
    void typingAfterAClickLands_data();
    void typingAfterAClickLands();
};

// A mask has three parts split by semicolons: the slots, 0 or 1 for whether text() keeps the
// literals, and the character shown in an empty slot.
void TestMaskEdit::typing_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("tax code: two digits") << "99;0; " << "12" << "12" << "12";
    QTest::newRow("tax code: a third digit is refused") << "99;0; " << "123" << "12" << "12";
    QTest::newRow("tax code: one digit is enough") << "99;0; " << "7" << "7" << "7 ";
    // A refused key uses up no slot: "a" is dropped, "1" takes the first slot, "b" is dropped, and
    // the second slot stays blank.
    QTest::newRow("tax code: letters are refused") << "99;0; " << "a1b" << "1" << "1 ";
    QTest::newRow("tax code: nothing typed") << "99;0; " << "" << "" << "  ";
    QTest::newRow("revenue code: four digits") << "9999;0; " << "17089" << "1708" << "1708";
    QTest::newRow("revenue code: leading zeros kept") << "9999;0; " << "0561" << "0561" << "0561";
    QTest::newRow("literals not stored") << "99.999;0;_" << "12345" << "12345" << "12.345";
    QTest::newRow("literals stored") << "99.999;1;_" << "12345" << "12.345" << "12.345";
    // The 3 lands past the dot. The two open slots show as underscores, but text() ends at the
    // last typed digit.
    QTest::newRow("part typed, trailing blanks dropped") << "99.999;0;_" << "123" << "123" << "12.3__";
    QTest::newRow("letters only") << "LL;0;_" << "a1B" << "aB" << "aB";
    QTest::newRow("no mask") << "" << "abc" << "abc" << "abc";
}

void TestMaskEdit::typing()
{
    QFETCH(QString, mask);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(QString, shown);

    MaskEdit edit;
    edit.setEditMask(mask);
    // Keys go in at the cursor, so start it at the first slot.
    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, keys);
    QCOMPARE(edit.text(), text);
    QCOMPARE(edit.displayText(), shown);
}

void TestMaskEdit::settingAValue_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("full") << "99;0; " << "05" << "05" << "05";
    QTest::newRow("short") << "9999;0; " << "17" << "17" << "17  ";
    QTest::newRow("too long is cut") << "99;0; " << "123" << "12" << "12";
    QTest::newRow("empty") << "9999;0; " << "" << "" << "    ";
    // The 14 digits fill slots in groups of 2, 3, 3, 4 and 2, and text() gives them back without
    // punctuation.
    QTest::newRow("into the slots around literals") << "99.999.999/9999-99;0;_" << "12345678000199" << "12345678000199" << "12.345.678/0001-99";
    QTest::newRow("with its literals") << "99.999;1;_" << "12.345" << "12.345" << "12.345";
}

void TestMaskEdit::settingAValue()
{
    QFETCH(QString, mask);
    QFETCH(QString, value);
    QFETCH(QString, text);
    QFETCH(QString, shown);

    MaskEdit edit;
    edit.setEditMask(mask);
    edit.setText(value);
    QCOMPARE(edit.text(), text);
    QCOMPARE(edit.displayText(), shown);
}

void TestMaskEdit::signalsOfALineEdit()
{
    MaskEdit edit;
    edit.setEditMask(QStringLiteral("99;0; "));
    // The spies start after the mask is set, so the counts cover only what follows.
    QSignalSpy changed(&edit, &QLineEdit::textChanged);
    QSignalSpy finished(&edit, &QLineEdit::editingFinished);
    edit.setCursorPosition(0);
    QTest::keyClick(&edit, '4');
    QCOMPARE(changed.count(), 1);
    QCOMPARE(edit.text(), QStringLiteral("4"));
    // QLineEdit emits editingFinished on Return only for acceptable input, so one digit in two
    // slots must count as complete.
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(finished.count(), 1);

    // Writing back the value it already holds is no change.
    edit.setText(QStringLiteral("4"));
    QCOMPARE(changed.count(), 1);
    edit.setText(QStringLiteral("45"));
    // The count runs on from the typed 4: one for the key, one for this new value.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(edit.text(), QStringLiteral("45"));

    // Clearing the mask gives a plain edit back.
    edit.setEditMask({});
    // Letters would not fit the digit slots, so "abc" coming back whole shows that the mask no
    // longer filters.
    edit.setText(QStringLiteral("abc"));
    QCOMPARE(edit.text(), QStringLiteral("abc"));
    QVERIFY(edit.inputMask().isEmpty());
}

void TestMaskEdit::typingAfterAClickLands_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("value");
    QTest::addColumn<double>("where"); // share of the edit's width, from the left
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty tax code, middle") << "99;0; " << "" << 0.5 << "01" << "01";
    QTest::newRow("empty tax code, right end") << "99;0; " << "" << 0.95 << "01" << "01";
    QTest::newRow("empty revenue code, middle") << "9999;0; " << "" << 0.5 << "0588" << "0588";
    // The click falls right of "17", yet the keys must continue at the third slot to give 1708.
    QTest::newRow("part filled, after it") << "9999;0; " << "17" << 0.9 << "08" << "1708";
    QTest::newRow("with literals, after the filled part") << "99.999;0;_" << "12" << 0.9 << "345" << "12345";
    // The 3 replaces the 1 under the cursor instead of pushing it along, hence 32.
    QTest::newRow("full, at the start: the user's place is kept") << "99;0; " << "12" << 0.0 << "3" << "32";
}

void TestMaskEdit::typingAfterAClickLands()
{
    QFETCH(QString, mask);
    QFETCH(QString, value);
    QFETCH(double, where);
    QFETCH(QString, keys);
    QFETCH(QString, text);

    MaskEdit edit;
    edit.setEditMask(mask);
    edit.setText(value);
    // A fixed width turns the share into a known pixel: 0.5 of 160 is x = 80.
    edit.resize(160, edit.sizeHint().height());
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    // qMax keeps a share of 0.0 one pixel inside the left edge.
    QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(qMax(1, int(edit.width() * where)), edit.height() / 2));
    // No setCursorPosition() here: the keys must land wherever the click left the cursor.
    QTest::keyClicks(&edit, keys);
    QCOMPARE(edit.text(), text);
}

QTEST_MAIN(TestMaskEdit)
#include "tst_maskedit.moc"
