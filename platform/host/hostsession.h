#pragma once
// Who this host works as on the application server: the session the login dialog opened,
// or none while the server asks for no login (the service token, or a server without
// accounts), when every command is allowed as before.
//
// The session token lives here in memory only; the password never does.

#include <QObject>
#include <QString>

class HostSession : public QObject {
    Q_OBJECT
public:
    static HostSession &instance();

    // "consulta", "operador" or "administrador"; "" while no login was asked for.
    QString role() const { return m_role; }
    QString login() const { return m_login; }
    QString name() const { return m_name; }
    QByteArray token() const { return m_token; }
    bool loggedIn() const { return !m_token.isEmpty(); }

    // False only for a session whose role reads and never writes.
    bool mayWrite() const { return m_role != QLatin1String("consulta"); }

    void open(const QString &login, const QString &name, const QString &role, const QByteArray &token);
    // Forgets the session (expired, or the user left); the role goes with it.
    void close();

signals:
    // The role or the login changed: screens refresh their command states.
    void changed();

private:
    HostSession() = default;
    QString m_login, m_name, m_role;
    QByteArray m_token;
};
