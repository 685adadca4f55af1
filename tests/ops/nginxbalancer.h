#pragma once
// nginx with the shipped recipe (deploy/nginx/rcd-appserver.conf) in front of given
// rcd-appserver ports, run for a test: unprivileged (as nobody when the test runs as root),
// under a scratch prefix, on a free loopback port, serving HTTPS with the test's certificate,
// with an access log that names the server each call went to.

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class NginxBalancer {
public:
    // The nginx program, or empty when it is not installed.
    static QString program();

    NginxBalancer() = default;
    ~NginxBalancer();
    NginxBalancer(const NginxBalancer &) = delete;
    NginxBalancer &operator=(const NginxBalancer &) = delete;

    // Writes the configuration and starts nginx, with the PEM certificate and key files given
    // in place of the recipe's; false with errorString() otherwise.
    bool start(const QList<quint16> &serverPorts, const QString &certificate, const QString &key);
    QString errorString() const { return m_error; }
    quint16 port() const { return m_port; }

    // The upstream port of each call logged so far, in order ("-" when no server answered).
    QStringList upstreams() const;

private:
    QString recipe(const QList<quint16> &serverPorts);
    bool copyForNginx(const QString &from, const QString &name);
    bool waitUntilListening();

    QTemporaryDir m_prefix;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
