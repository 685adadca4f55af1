#pragma once
// The rules every text from a request follows before it reaches the database: no longer than
// its field, no control characters, valid Unicode. A label names the value in the message
// ("código do imposto").

#include <QString>

namespace Rpc::TextRules {

// Throws CallError when value breaks a rule.
void check(const QString &label, const QString &value, int width);

// "código do imposto" -> "Código do imposto", to open a sentence.
QString capitalised(const QString &label);

// Blank as the screens see it: empty or only spaces.
inline bool isBlank(const QString &value) { return value.trimmed().isEmpty(); }

} // namespace Rpc::TextRules
