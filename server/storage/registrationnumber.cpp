#include "registrationnumber.h"

#include <stdexcept>

namespace Storage::RegistrationNumber {

namespace {

// Modulo-11 check digit over digits with the given weights (one weight per digit).
QChar checkDigit(const QString &digits, const int *weights)
{
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i)
        sum += digits.at(i).digitValue() * weights[i];
    const int rest = sum % 11;
    return QChar(u'0' + (rest < 2 ? 0 : 11 - rest));
}

void requireDigits(const QString &digits, qsizetype count)
{
    if (digits.size() != count)
        throw std::invalid_argument("registration number base has the wrong length");
    for (QChar c : digits) {
        if (!c.isDigit())
            throw std::invalid_argument("registration number base must be digits");
    }
}

} // namespace

QString cnpj(const QString &twelveDigits)
{
    static const int first[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static const int second[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    requireDigits(twelveDigits, 12);
    QString number = twelveDigits;
    number += checkDigit(number, first);
    number += checkDigit(number, second);
    return number;
}

QString cpf(const QString &nineDigits)
{
    static const int first[] = {10, 9, 8, 7, 6, 5, 4, 3, 2};
    static const int second[] = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
    requireDigits(nineDigits, 9);
    QString number = nineDigits;
    number += checkDigit(number, first);
    number += checkDigit(number, second);
    return number;
}

} // namespace Storage::RegistrationNumber
