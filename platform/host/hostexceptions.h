#pragma once
// The two failures of the host framework's own.
//
// Abort ends the running event without a word: the event boundary (runGuarded) swallows it.
// StopError ends the running event and carries a text for the user; the event boundary shows
// that text once in the application's error display. Any other failure is a std::exception
// whose what() a user can read, and the boundary shows it the same way.

#include <QString>
#include <exception>
#include <stdexcept>

class Abort : public std::exception {
public:
    const char *what() const noexcept override;
};

// Throws Abort.
[[noreturn]] void SysAbort();

class StopError : public std::runtime_error {
public:
    explicit StopError(const QString &text);
    QString text() const { return m_text; }

private:
    QString m_text;
};
