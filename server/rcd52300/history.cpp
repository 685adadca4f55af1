#include "history.h"

#include "callerror.h"
#include "historytables.h"
#include "participantkind.h"
#include "payloadfields.h"
#include "resultpacket.h"

#include <QRegularExpression>

namespace Rcd52300 {

using Rpc::ArgumentSpec;
using Storage::Database;
using Storage::Query;

namespace {

QVector<PacketField> historyFields()
{
    using PayloadFields::text;
    return {text("DTALTERACAO", 30), text("CDUSUARIO", 100), text("IDLOCAL", 1), text("DSORIGEM", 64), text("NMMETODO", 40),
            text("IDOPERACAO", 1), text("CDIMPOSTO", 2), text("IDTIPO", 1), text("CODPART", 21), text("CDRECEITAANT", 4),
            text("CDRECEITANOVA", 4)};
}

qint64 pageNumber(const QString &text)
{
    if (text.isEmpty())
        return 1;
    static const QRegularExpression digits(QStringLiteral("^[1-9][0-9]{0,8}$"));
    if (!digits.match(text).hasMatch())
        throw Rpc::CallError(QStringLiteral("Página inválida: informe um número a partir de 1."));
    return text.toLongLong();
}

DataPacket getHistorico(Database &db, const Rpc::Arguments &arguments)
{
    const QString tax = arguments.text(0);
    const QString type = arguments.text(1);
    const QString code = arguments.text(2);
    const qint64 page = pageNumber(arguments.text(3));
    Query query(db, QStringLiteral("SELECT %1 FROM %2 "
                                   "WHERE (? = '' OR H.CDIMPOSTO = ?) AND (? = '' OR H.IDTIPO = ?) AND (? = '' OR H.CODPART = ?) "
                                   "ORDER BY H.NRSEQHIST DESC LIMIT ? OFFSET ?")
                        .arg(Storage::HistoryTables::columns(), Storage::HistoryTables::source()));
    for (const QString &value : {tax, type, code})
        query.bind(value).bind(value);
    query.bind(historyPageRows).bind((page - 1) * historyPageRows);
    return resultPacket(query, historyFields());
}

} // namespace

void addHistoryMethods(Rpc::ModuleTable &module)
{
    module.add({QStringLiteral("GetHistorico"),
                {ArgumentSpec::text(QStringLiteral("código do imposto"), 2),
                 ArgumentSpec::choice(QStringLiteral("tipo de participante"), QStringList{QString()} + ParticipantKind::letters()),
                 ArgumentSpec::text(QStringLiteral("código do participante"), 21), ArgumentSpec::text(QStringLiteral("página"), 9)},
                Storage::Access::Read, getHistorico});
}

} // namespace Rcd52300
