#include "rpc/bearertoken.h"

#include <QCryptographicHash>

namespace Rpc {

namespace {

QByteArray digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace

BearerToken::BearerToken(const QByteArray &token)
    : m_set(true)
    , m_expectedDigest(digest("Bearer " + token))
{
}

bool BearerToken::accepts(const QByteArray &authorizationHeader) const
{
    if (!m_set)
        return true;
    const QByteArray given = digest(authorizationHeader);
    unsigned char difference = 0;
    for (qsizetype i = 0; i < m_expectedDigest.size(); ++i)
        difference |= static_cast<unsigned char>(given.at(i) ^ m_expectedDigest.at(i));
    return difference == 0;
}

} // namespace Rpc
