// Check digits of CNPJ and CPF, against numbers whose digits are known.

#include "dataset/checkdigits.h"

#include <QTest>

class TestCheckDigits : public QObject {
    Q_OBJECT
private slots:
    void isValid_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("valid");
        // The weights 5 4 3 2 9 8 7 6 5 4 3 2 over the first 12 digits sum to 102; 102 mod 11 is
        // 3, and 11 - 3 gives the first check digit, 8.
        QTest::newRow("CNPJ") << "11222333000181" << true;
        QTest::newRow("CNPJ, other branch") << "11444777000242" << true;
        // The weighted sum is 133, and 133 mod 11 is 1; a remainder below 2 gives the digit 0, not
        // 10.
        QTest::newRow("CNPJ, first digit 0") << "60701190000104" << true;
        QTest::newRow("CNPJ, last digit wrong") << "11222333000182" << false;
        QTest::newRow("CNPJ, first check digit wrong") << "11222333000191" << false;
        QTest::newRow("CPF") << "52998224725" << true;
        QTest::newRow("CPF 2") << "12345678909" << true;
        QTest::newRow("CPF wrong") << "12345678900" << false;
        QTest::newRow("formatted is not digits") << "11.222.333/0001-81" << false;
        QTest::newRow("13 digits") << "1122233300018" << false;
        QTest::newRow("empty") << "" << false;
        // The first number again in Arabic-Indic digits, which a test for Unicode digits would let
        // through.
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("١١٢٢٢٣٣٣٠٠٠١٨١") << false;
    }
    void isValid()
    {
        QFETCH(QString, number);
        QFETCH(bool, valid);
        QCOMPARE(CheckDigits::isValid(number), valid);
    }
    void completed()
    {
        // The length decides: 12 digits are completed as a CNPJ and 9 as a CPF; 4 are neither.
        QCOMPARE(CheckDigits::completed("112223330001"), QStringLiteral("11222333000181"));
        QCOMPARE(CheckDigits::completed("529982247"), QStringLiteral("52998224725"));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, CheckDigits::completed("1234"));
    }
};

QTEST_GUILESS_MAIN(TestCheckDigits)
#include "tst_checkdigits.moc"
