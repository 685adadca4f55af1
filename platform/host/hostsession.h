#pragma once
// Who this host works as on the application server: the session the login dialog opened,
// or none while the server asks for no login (the service token, or a server without
// accounts), when every command is allowed as before.
//
// The session token lives here in memory only; the password never does. The connection
// opens the session after a login and closes it when the server says it is over
// (netconnection.h); the host application ends it on the server at exit.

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
    // True once a session was opened in this run, even after it closed: declining the login
    // then fails a call instead of ending the host.
    bool openedInThisRun() const { return m_openedInThisRun; }
    // True once the server answered a call in this run, with or without a session (a server
    // without accounts asks for none): screens may hold what they loaded and changed since,
    // so declining a login then fails a call too, and never ends the host.
    bool answeredInThisRun() const { return m_answeredInThisRun; }
    void noteAnswered() { m_answeredInThisRun = true; }

    // False only for a session whose role reads and never writes.
    bool mayWrite() const { return m_role != QLatin1String("consulta"); }

    void open(const QString &login, const QString &name, const QString &role, const QByteArray &token);
    // Forgets the session (expired, or the user left); the role and the token go with it,
    // the login stays for the next login dialog to offer.
    void close();
    // As at the start of a run: no session, none opened, no call answered, no login. For
    // tests.
    void reset();

signals:
    // The role or the login changed: screens refresh their command states.
    void changed();

private:
    HostSession() = default;
    QString m_login, m_name, m_role;
    QByteArray m_token;
    bool m_openedInThisRun = false;
    bool m_answeredInThisRun = false;
};
