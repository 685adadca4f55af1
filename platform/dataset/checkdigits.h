#pragma once
// The modulo-11 check digits of Brazilian registration numbers: CNPJ (companies, 12 digits and
// 2 check digits) and CPF (persons, 9 digits and 2 check digits).

#include <QString>

namespace CheckDigits {

// The number with its two check digits appended; base must be 12 (CNPJ) or 9 (CPF) digits.
QString completed(const QString &base);

// True for 14 or 11 digits whose last two are the check digits of the others.
bool isValid(const QString &number);

} // namespace CheckDigits
