#include "host/hostsession.h"

HostSession &HostSession::instance()
{
    static HostSession session;
    return session;
}

void HostSession::open(const QString &login, const QString &name, const QString &role, const QByteArray &token)
{
    m_login = login;
    m_name = name;
    m_role = role;
    m_token = token;
    emit changed();
}

void HostSession::close()
{
    const bool had = loggedIn() || !m_role.isEmpty();
    m_token.clear();
    m_role.clear();
    m_name.clear();
    if (had)
        emit changed();
}
