#include "host/participantliststring.h"

#include "host/hostexceptions.h"

namespace {
const QChar Separator = u'_';
}

QStringList participantCodes(const QString &list)
{
    return list.split(Separator, Qt::SkipEmptyParts);
}

QString participantList(const QStringList &codes)
{
    if (codes.isEmpty())
        return {};
    QString list(Separator);
    for (const QString &code : codes) {
        if (code.contains(Separator))
            throw StopError(QStringLiteral("O participante de código \"%1\" não pode fazer parte de uma lista: "
                                           "o código contém \"_\", o separador da lista de participantes. "
                                           "Nada foi enviado ao servidor.")
                                .arg(code));
        list += code + Separator;
    }
    return list;
}
