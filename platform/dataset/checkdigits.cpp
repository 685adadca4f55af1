/*
 * Computes the two check digits from the base and validates a number by computing them again and
 * comparing.
 */
#include "dataset/checkdigits.h"

#include <algorithm>
#include <stdexcept>

namespace CheckDigits {

namespace {

bool allDigits(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// CNPJ weights run 2..9 from the right and start again; CPF weights run 2, 3, ... up.
QChar checkDigit(const QString &digits, bool company)
{
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const int fromRight = int(digits.size() - i) + 1;
        // For 12 digits the last has fromRight 2 and weight 2, the fifth 9 and 9, the fourth 10
        // and again 2, the first 13 and 5.
        const int weight = company ? (fromRight - 2) % 8 + 2 : fromRight;
        sum += digits.at(i).digitValue() * weight;
    }
    const int rest = sum % 11;
    // A rest of 0 or 1 would give 11 or 10, which is no single digit, so both become 0; a rest of
    // 4 gives 7.
    return QChar(u'0' + (rest < 2 ? 0 : 11 - rest));
}

} // namespace

QString completed(const QString &base)
{
    if (!allDigits(base) || (base.size() != 12 && base.size() != 9))
        throw std::invalid_argument("registration number base must be 12 or 9 digits");
    const bool company = base.size() == 12;
    QString number = base;
    // The order matters: the second digit is computed over the base with the first already
    // appended.
    number += checkDigit(number, company);
    number += checkDigit(number, company);
    return number;
}

bool isValid(const QString &number)
{
    if (!allDigits(number) || (number.size() != 14 && number.size() != 11))
        return false;
    return completed(number.left(number.size() - 2)) == number;
}

} // namespace CheckDigits
