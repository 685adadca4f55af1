#pragma once
// A refusal meant for the user: the method ran and its answer is {"ok": false, "error": text},
// in Portuguese, with nothing of the call kept.

#include <QString>
#include <stdexcept>

namespace Rpc {

class CallError : public std::runtime_error {
public:
    explicit CallError(const QString &text)
        : std::runtime_error(text.toStdString())
        , m_text(text)
    {
    }
    QString text() const { return m_text; }

private:
    QString m_text;
};

} // namespace Rpc
