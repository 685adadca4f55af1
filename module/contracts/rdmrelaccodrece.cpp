#include "rdmrelaccodrece.h"

namespace Rcd52300 {

ServerReply RdmRelacCodRece::call(const QString &method, const QList<ServerArg> &args) const
{
    return m_connection.appServer().call(method, args);
}

ServerReply RdmRelacCodRece::GetRelacPorImp() const
{
    return call(QStringLiteral("GetRelacPorImp"), {});
}

ServerReply RdmRelacCodRece::SetRelacPorImp(const ChangePacket &delta) const
{
    return call(QStringLiteral("SetRelacPorImp"), {delta});
}

ServerReply RdmRelacCodRece::GetRelacPorPart(const QString &descFornecedor, const QString &descCliente,
                                             const QString &descFilial) const
{
    return call(QStringLiteral("GetRelacPorPart"), {descFornecedor, descCliente, descFilial});
}

ServerReply RdmRelacCodRece::GetRelacPartImp(const QString &idTipo, const QString &codPart) const
{
    return call(QStringLiteral("GetRelacPartImp"), {idTipo, codPart});
}

ServerReply RdmRelacCodRece::SetRelacPartImp(const ChangePacket &delta) const
{
    return call(QStringLiteral("SetRelacPartImp"), {delta});
}

ServerReply RdmRelacCodRece::GetCodImposto(const QString &cdImposto, const QString &nivel, const QString &idTipo,
                                           const QString &codPart) const
{
    return call(QStringLiteral("GetCodImposto"), {cdImposto, nivel, idTipo, codPart});
}

ServerReply RdmRelacCodRece::GetVdCodRece(const QString &cdImposto, const QString &cdReceita) const
{
    return call(QStringLiteral("GetVdCodRece"), {cdImposto, cdReceita});
}

ServerReply RdmRelacCodRece::GetCodFornecedor(const QString &codigo, const QString &cadastro) const
{
    return call(QStringLiteral("GetCodFornecedor"), {codigo, cadastro});
}

ServerReply RdmRelacCodRece::GetCodCliente(const QString &codigo, const QString &cadastro) const
{
    return call(QStringLiteral("GetCodCliente"), {codigo, cadastro});
}

ServerReply RdmRelacCodRece::GetCodFilial(const QString &codigo, const QString &cadastro) const
{
    return call(QStringLiteral("GetCodFilial"), {codigo, cadastro});
}

ServerReply RdmRelacCodRece::GetRelacPartAuto(const QString &cdImposto, const QString &idTipo,
                                              const QString &lista) const
{
    return call(QStringLiteral("GetRelacPartAuto"), {cdImposto, idTipo, lista});
}

ServerReply RdmRelacCodRece::SetRelacPartAuto(const QString &cdImposto, const QString &idTipo, const QString &lista,
                                              const QString &operacao, const QString &cdReceita) const
{
    return call(QStringLiteral("SetRelacPartAuto"), {cdImposto, idTipo, lista, operacao, cdReceita});
}

} // namespace Rcd52300
