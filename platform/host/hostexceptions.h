#pragma once
// The failures of the host framework's own.
//
// Abort ends the running event without a word: the event boundary (runGuarded) swallows it.
// StopError ends the running event and carries a text for the user; the event boundary shows
// that text once in the application's error display. Any other failure is a std::exception
// whose what() a user can read, and the boundary shows it the same way.
//
// QuitHost is no failure but the user's word that the host is to end (quitHost(),
// hostfunctions.h). It is deliberately no std::exception: a handler that reports what fails
// (catch std::exception, then an error box) lets it pass, and a handler that cleans up
// (catch ..., then throw;) passes it on, so it reaches the event boundary, which ends the
// event without a word.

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

class QuitHost {};
