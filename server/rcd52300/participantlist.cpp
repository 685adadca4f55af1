#include "participantlist.h"

#include "callerror.h"
#include "textrules.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace Rcd52300 {

ParticipantList ParticipantList::parse(const QString &text, const ParticipantKind &kind)
{
    ParticipantList list;
    if (text.isEmpty())
        return list;
    if (text == QLatin1String("_")) {
        list.m_everyone = true;
        return list;
    }
    if (!text.startsWith(QLatin1Char('_')) || !text.endsWith(QLatin1Char('_')))
        throw Rpc::CallError(QStringLiteral("Lista de participantes malformada: esperado \"_\" seguido de cada código e de um \"_\"."));
    const QStringList codes = text.mid(1, text.size() - 2).split(QLatin1Char('_'));
    for (const QString &code : codes) {
        if (Rpc::TextRules::isBlank(code))
            throw Rpc::CallError(QStringLiteral("Lista de participantes malformada: há um código vazio."));
        Rpc::TextRules::check(QStringLiteral("código de participante da lista"), code, kind.codeWidth);
    }
    list.m_codes = codes;
    return list;
}

QString ParticipantList::condition(Storage::Dialect dialect, const QString &column)
{
    return dialect == Storage::Dialect::Sqlite ? QStringLiteral("%1 IN (%2)").arg(column, codesSubquery())
                                               : QStringLiteral("%1 = ANY(CAST(? AS text[]))").arg(column);
}

QString ParticipantList::codesSubquery()
{
    return QStringLiteral("SELECT value FROM json_each(?)");
}

QString ParticipantList::codesParameter(Storage::Dialect dialect) const
{
    if (dialect == Storage::Dialect::Sqlite)
        return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(m_codes)).toJson(QJsonDocument::Compact));
    // An array literal: each element quoted, with its quotes and backslashes escaped.
    QStringList elements;
    elements.reserve(m_codes.size());
    for (QString code : m_codes) {
        code.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        elements << QLatin1Char('"') + code + QLatin1Char('"');
    }
    return QLatin1Char('{') + elements.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace Rcd52300
