#include "testcertificates.h"

#include <QFile>
#include <QProcess>

namespace {

const QString servedNames = QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost");

} // namespace

bool TestCertificates::openssl(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1 failed: %2 %3")
                      .arg(arguments.join(u' '), process.errorString(), QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

bool TestCertificates::make()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot create a temporary directory");
        return false;
    }
    const auto write = [this](const QString &name, const QString &text) {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0;
    };
    if (!write(QStringLiteral("served.ext"), servedNames + u'\n')
        || !write(QStringLiteral("other.ext"), QStringLiteral("subjectAltName=DNS:outro.invalid\n"))) {
        m_error = QStringLiteral("cannot write the extension files");
        return false;
    }
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"};
    // Signed by the authority for the names of a request and an extension file, valid for days.
    const auto signedCertificate = [&](const QString &name, const QString &request, const QString &extensions, const QString &days,
                                       const QString &serial) {
        return openssl({"x509", "-req", "-in", path(request), "-CA", authority(), "-CAkey", authorityKey(), "-set_serial",
                        serial, "-days", days, "-extfile", path(extensions), "-out", path(name)});
    };
    return openssl(QStringList{"req", "-x509"} + ec
                   + QStringList{"-keyout", authorityKey(), "-out", authority(), "-days", "2", "-subj", "/CN=Autoridade de Teste",
                                 "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"})
        && openssl(QStringList{"req"} + ec + QStringList{"-keyout", key(), "-out", path("server.csr"), "-subj", "/CN=127.0.0.1"})
        // Qt takes the common name as well as the alternative names, so the other one has both.
        && openssl({"req", "-new", "-key", key(), "-out", path("other.csr"), "-subj", "/CN=outro.invalid"})
        && signedCertificate(QStringLiteral("good.pem"), QStringLiteral("server.csr"), QStringLiteral("served.ext"), QStringLiteral("2"),
                             QStringLiteral("1"))
        && signedCertificate(QStringLiteral("wrongname.pem"), QStringLiteral("other.csr"), QStringLiteral("other.ext"),
                             QStringLiteral("2"), QStringLiteral("2"))
        // A negative count of days: valid from now until yesterday, expired at once.
        && signedCertificate(QStringLiteral("expired.pem"), QStringLiteral("server.csr"), QStringLiteral("served.ext"),
                             QStringLiteral("-1"), QStringLiteral("3"))
        && openssl({"req", "-x509", "-key", key(), "-out", path("selfsigned.pem"), "-days", "2", "-subj", "/CN=127.0.0.1",
                    "-addext", servedNames})
        && QFile::setPermissions(key(), QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && QFile::setPermissions(authorityKey(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString TestCertificates::certificate(Server server) const
{
    switch (server) {
    case Server::Good:
        break;
    case Server::SelfSigned:
        return path(QStringLiteral("selfsigned.pem"));
    case Server::WrongName:
        return path(QStringLiteral("wrongname.pem"));
    case Server::Expired:
        return path(QStringLiteral("expired.pem"));
    }
    return path(QStringLiteral("good.pem"));
}

QStringList TestCertificates::serverArguments(Server server) const
{
    return {QStringLiteral("--tls-cert"), certificate(server), QStringLiteral("--tls-key"), key()};
}
