#pragma once
// A new password for an account, from the operator's terminal without echo (asked twice), or
// as the first line of standard input when that is not a terminal, for scripts. Never from
// the command line, where other users of the machine could read it.

#include <QByteArray>
#include <QString>

namespace PasswordPrompt {

constexpr int minimumLength = 8;
constexpr int maximumLength = 1024;

// Throws std::invalid_argument when the password is missing, too short or too long, or the
// two typed on a terminal differ.
QByteArray readNew(const QString &login);

} // namespace PasswordPrompt
