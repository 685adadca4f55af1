/*
 * Opens, closes and resets the one session the whole process shares, with changed() telling
 * listeners when to refresh.
 */
#include "host/hostsession.h"

#include "host/secret.h"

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
    m_openedInThisRun = true;
    emit changed();
}

void HostSession::close()
{
    // Has to be read before the token and role go, since nothing would tell afterwards.
    const bool had = loggedIn() || !m_role.isEmpty();
    wipeSecret(m_token);
    m_role.clear();
    m_name.clear();
    if (had)
        emit changed();
}

void HostSession::reset()
{
    close();
    m_login.clear();
    m_openedInThisRun = false;
    m_answeredInThisRun = false;
}
