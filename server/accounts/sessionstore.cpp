#include "accounts/sessionstore.h"

#include "storage/query.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <sodium.h>
#include <stdexcept>

namespace Accounts {

namespace {

constexpr int tokenBytes = 32;
constexpr int tokenLength = 43; // base64url of 32 bytes, unpadded

QString digest(const QByteArray &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex());
}

} // namespace

qint64 SessionStore::now()
{
    return QDateTime::currentSecsSinceEpoch();
}

bool SessionStore::looksLikeToken(const QByteArray &text)
{
    if (text.size() != tokenLength)
        return false;
    for (const char c : text) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'))
            return false;
    }
    return true;
}

QByteArray SessionStore::open(const QString &login)
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
    QByteArray random(tokenBytes, Qt::Uninitialized);
    randombytes_buf(random.data(), std::size_t(random.size()));
    const QByteArray token = random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    sodium_memzero(random.data(), std::size_t(random.size()));
    Storage::Query(m_db, QStringLiteral("DELETE FROM SESSAO WHERE NRULTIMOUSO < ?")).bind(now() - m_idle.count()).exec();
    Storage::Query(m_db, QStringLiteral("INSERT INTO SESSAO (DSTOKEN, CDLOGIN, NRULTIMOUSO) VALUES (?, ?, ?)"))
        .bind(digest(token))
        .bind(login)
        .bind(now())
        .exec();
    return token;
}

std::optional<Session> SessionStore::find(const QByteArray &token)
{
    Storage::Query query(m_db, QStringLiteral("SELECT S.CDLOGIN, U.IDPAPEL, S.NRULTIMOUSO FROM SESSAO S "
                                              "JOIN USUARIO U ON U.CDLOGIN = S.CDLOGIN "
                                              "WHERE S.DSTOKEN = ? AND U.IDATIVO = 'S' AND S.NRULTIMOUSO >= ?"));
    query.bind(digest(token)).bind(now() - m_idle.count()).exec();
    if (!query.next())
        return std::nullopt;
    return Session{query.text(0), roleFromName(query.text(1)).value_or(Role::Consulta), query.value(2).toLongLong()};
}

void SessionStore::touch(const QByteArray &token)
{
    Storage::Query(m_db, QStringLiteral("UPDATE SESSAO SET NRULTIMOUSO = ? WHERE DSTOKEN = ?")).bind(now()).bind(digest(token)).exec();
}

void SessionStore::close(const QByteArray &token)
{
    Storage::Query(m_db, QStringLiteral("DELETE FROM SESSAO WHERE DSTOKEN = ?")).bind(digest(token)).exec();
}

} // namespace Accounts
