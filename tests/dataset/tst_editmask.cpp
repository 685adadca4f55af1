// Edit masks as the screens store them, the value laid into the mask for display, and the
// blank-text test.

#include "dataset/editmask.h"

#include <QTest>

class TestEditMask : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void formatMaskText_data();
    void formatMaskText();
    void emptyString_data();
    void emptyString();
};

void TestEditMask::parse_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("keepsLiterals");
    QTest::addColumn<QChar>("blank");
    QTest::addColumn<int>("slotCount");

    QTest::newRow("CNPJ") << "99.999.999/9999-99;0;_" << "99.999.999/9999-99" << false << QChar('_') << 14;
    QTest::newRow("CPF") << "999.999.999-99;0;_" << "999.999.999-99" << false << QChar('_') << 11;
    QTest::newRow("two digits, space blank") << "99;0; " << "99" << false << QChar(' ') << 2;
    QTest::newRow("four digits, space blank") << "9999;0; " << "9999" << false << QChar(' ') << 4;
    QTest::newRow("empty") << "" << "" << false << QChar('_') << 0;
    QTest::newRow("keeps literals") << "99-99;1;*" << "99-99" << true << QChar('*') << 4;
    QTest::newRow("empty blank part") << "LL00;0;" << "LL00" << false << QChar('_') << 4;
    QTest::newRow("escaped separator and slot") << "\\;\\999;0;_" << "\\;\\999" << false << QChar('_') << 2;
    QTest::newRow("every slot kind") << "90LlAaCc#;0;_" << "90LlAaCc#" << false << QChar('_') << 9;
}

void TestEditMask::parse()
{
    QFETCH(QString, mask);
    QFETCH(QString, pattern);
    QFETCH(bool, keepsLiterals);
    QFETCH(QChar, blank);
    QFETCH(int, slotCount);

    const EditMask parsed = EditMask::parse(mask);
    QCOMPARE(parsed.pattern, pattern);
    QCOMPARE(parsed.keepsLiterals, keepsLiterals);
    QCOMPARE(parsed.blank, blank);
    QCOMPARE(parsed.slotCount(), slotCount);
}

void TestEditMask::formatMaskText_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");

    const QString cnpj = QStringLiteral("99.999.999/9999-99;0;_");
    const QString cpf = QStringLiteral("999.999.999-99;0;_");
    QTest::newRow("CNPJ") << cnpj << "12345678000195" << "12.345.678/0001-95";
    QTest::newRow("CNPJ short") << cnpj << "1234" << "12.34_.___/____-__";
    QTest::newRow("CNPJ empty") << cnpj << "" << "__.___.___/____-__";
    QTest::newRow("CNPJ too long shows what fits") << cnpj << "123456780001951" << "12.345.678/0001-95";
    QTest::newRow("CPF") << cpf << "12345678909" << "123.456.789-09";
    QTest::newRow("CPF short") << cpf << "123456789" << "123.456.789-__";
    QTest::newRow("two digits") << "99;0; " << "07" << "07";
    QTest::newRow("two digits, one given") << "99;0; " << "7" << "7 ";
    QTest::newRow("four digits") << "9999;0; " << "1708" << "1708";
    QTest::newRow("four digits, three given") << "9999;0; " << "170" << "170 ";
    QTest::newRow("empty mask keeps the value") << "" << "12345678000195" << "12345678000195";
    QTest::newRow("empty mask, empty value") << "" << "" << "";
    QTest::newRow("value stored with literals") << "99.99;1;_" << "12.34" << "12.34";
    QTest::newRow("value stored with literals, short") << "99.99;1;_" << "12." << "12.__";
    QTest::newRow("escaped slot is a literal") << "\\999;0;_" << "12" << "912";
    QTest::newRow("letters are placed as given") << "LL-00;0;_" << "ab12" << "ab-12";
}

void TestEditMask::formatMaskText()
{
    QFETCH(QString, mask);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QCOMPARE(FormatMaskText(mask, value), shown);
}

void TestEditMask::emptyString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("empty");

    QTest::newRow("nothing") << QString() << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("spaces") << "    " << true;
    QTest::newRow("tabs and line breaks") << " \t\r\n" << true;
    QTest::newRow("a code") << "01" << false;
    QTest::newRow("a code among spaces") << "  1 " << false;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("underscore, the mask blank") << "_" << false;
}

void TestEditMask::emptyString()
{
    QFETCH(QString, text);
    QFETCH(bool, empty);
    QCOMPARE(EmptyString(text), empty);
}

QTEST_GUILESS_MAIN(TestEditMask)
#include "tst_editmask.moc"
