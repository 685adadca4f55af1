#include "rpc/textrules.h"

#include "rpc/callerror.h"

namespace Rpc::TextRules {

void check(const QString &label, const QString &value, int width)
{
    if (value.size() > width)
        throw CallError(QStringLiteral("%1 aceita no máximo %2 caractere(s).").arg(capitalised(label)).arg(width));
    // Neither database stores a NUL, and no code or name holds a control character.
    for (QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw CallError(QStringLiteral("%1 contém caracteres inválidos.").arg(capitalised(label)));
    }
    if (!value.isValidUtf16())
        throw CallError(QStringLiteral("%1 contém caracteres inválidos.").arg(capitalised(label)));
}

QString capitalised(const QString &label)
{
    if (label.isEmpty())
        return label;
    return label.at(0).toUpper() + label.mid(1);
}

} // namespace Rpc::TextRules
