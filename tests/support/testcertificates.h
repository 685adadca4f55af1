#pragma once
// Certificates made for a test by the openssl command line, in a folder of their own: an
// authority, a server certificate it signed for 127.0.0.1 and localhost, and the certificates a
// client must refuse. Every server certificate has the one key, readable by its owner only.
//
//   TestCertificates tls;
//   QVERIFY2(tls.make(), qPrintable(tls.errorString()));
//   TestServer server({.extraArguments = tls.serverArguments()});

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TestCertificates {
public:
    enum class Server {
        Good,       // signed by the authority for 127.0.0.1 and localhost
        SelfSigned, // by nobody the client knows
        WrongName,  // signed by the authority for another name
        Expired,    // signed by the authority, valid until yesterday
    };

    // False with errorString() when openssl could not make them.
    bool make();
    QString errorString() const { return m_error; }

    QString authority() const { return path(QStringLiteral("ca.pem")); }        // for --ca-file
    QString authorityKey() const { return path(QStringLiteral("ca.key")); }     // a key of another certificate
    QString certificate(Server server = Server::Good) const;
    QString key() const { return path(QStringLiteral("server.key")); }
    // --tls-cert and --tls-key for rcd-appserver.
    QStringList serverArguments(Server server = Server::Good) const;

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    bool openssl(const QStringList &arguments);

    QTemporaryDir m_dir;
    QString m_error;
};
