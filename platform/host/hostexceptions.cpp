#include "host/hostexceptions.h"

const char *Abort::what() const noexcept { return "Operação interrompida."; }

void SysAbort() { throw Abort(); }

StopError::StopError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
