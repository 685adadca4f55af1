#include "host/netconnection.h"

#include "host/hostsettings.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QTimer>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

NetError::NetError(Kind kind, const QString &text) : std::runtime_error(text.toStdString()), m_kind(kind) {}

QString NetError::text() const { return QString::fromStdString(what()); }

AppServer::AppServer(TNetConnection *connection) : m_connection(connection) {}

ServerReply AppServer::call(const QString &method, const QList<ServerArg> &args) const
{
    if (!m_connection || !m_connection->Connected()) {
        QString why = m_connection ? m_connection->lastError() : QString();
        throw NetError(NetError::Kind::NotConnected,
                       why.isEmpty() ? QStringLiteral("Sem conexão com o servidor de aplicação.")
                                     : QStringLiteral("Sem conexão com o servidor de aplicação: %1").arg(why));
    }
    return m_connection->post(method, args);
}

TNetConnection::TNetConnection(QObject *parent)
    : QObject(parent), TimeoutMs(HostSettings::instance().serverTimeoutMs())
{
}

void TNetConnection::SetConnected(bool connected)
{
    if (!connected) {
        m_connected = false;
        return;
    }
    if (!m_connected)
        connectNow();
}

AppServer TNetConnection::appServer()
{
    if (!m_connected)
        connectNow();
    return AppServer(this);
}

namespace {

QString address(const QString &host, int port) { return QStringLiteral("%1:%2").arg(host).arg(port); }

// A local loop that keeps painting and running timers but lets no user input through, so
// the busy indicator moves and no click reaches a screen while a caller waits.
class LocalWait {
public:
    LocalWait()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_loop, [this] {
            m_timedOut = true;
            m_loop.quit();
        });
    }
    template <class Sender, class Signal>
    void quitOn(Sender *sender, Signal signal)
    {
        QObject::connect(sender, signal, &m_loop, &QEventLoop::quit);
    }
    // False when timeoutMs passed first.
    bool exec(int timeoutMs)
    {
        m_timer.start(timeoutMs);
        m_loop.exec(QEventLoop::ExcludeUserInputEvents);
        return !m_timedOut;
    }

private:
    QEventLoop m_loop;
    QTimer m_timer;
    bool m_timedOut = false;
};

// A request body that can be read once. Qt's HTTP client sends a request again, unasked, when
// the connection drops before the answer, but only if it can read the body a second time;
// this one it cannot, so a dropped call fails instead of running twice on the server (a
// change the server applied would come back refused as "changed meanwhile").
class SingleSendBody : public QIODevice {
public:
    SingleSendBody(const QByteArray &bytes, QObject *parent) : QIODevice(parent), m_bytes(bytes) { open(ReadOnly); }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_read + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_read == m_bytes.size() && QIODevice::bytesAvailable() == 0; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, qint64(m_bytes.size()) - m_read);
        memcpy(data, m_bytes.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

} // namespace

void TNetConnection::connectNow()
{
    if (BeforeConnect)
        BeforeConnect(*this);
    m_endpoint.emplace(Host, Port);
    const ServerEndpoint &endpoint = *m_endpoint;
    NetError::Kind kind = NetError::Kind::Refused;
    QString failure;
    if (Host.isEmpty() || Port <= 0 || Port > 65535) {
        failure = QStringLiteral("servidor de aplicação não configurado (endereço \"%1\").").arg(address(Host, Port));
    } else if (!endpoint.problem().isEmpty()) {
        failure = endpoint.problem();
    } else {
        // The server accepts a connection (and for https, proves who it is): that is all a
        // connect promises; each call then stands on its own, as the server keeps nothing
        // between calls.
        QSslSocket socket;
        LocalWait wait;
        wait.quitOn(&socket, &QAbstractSocket::errorOccurred);
        if (endpoint.secure()) {
            socket.setSslConfiguration(endpoint.tlsConfiguration());
            wait.quitOn(&socket, &QSslSocket::encrypted);
            socket.connectToHostEncrypted(Host, quint16(Port));
        } else {
            wait.quitOn(&socket, &QAbstractSocket::connected);
            socket.connectToHost(Host, quint16(Port));
        }
        const auto ready = [&] {
            return endpoint.secure() ? socket.isEncrypted() : socket.state() == QAbstractSocket::ConnectedState;
        };
        if (!ready() && socket.state() != QAbstractSocket::UnconnectedState)
            wait.exec(TimeoutMs);
        if (ready()) {
            socket.abort();
        } else if (socket.error() == QAbstractSocket::ConnectionRefusedError) {
            failure = QStringLiteral("conexão recusada pelo servidor de aplicação em %1.").arg(address(Host, Port));
        } else if (socket.error() == QAbstractSocket::HostNotFoundError) {
            failure = QStringLiteral("servidor de aplicação %1 não encontrado.").arg(Host);
        } else if (socket.error() == QAbstractSocket::SslHandshakeFailedError) {
            failure = endpoint.tlsRefusal(socket.sslHandshakeErrors(), socket.errorString());
        } else if (socket.state() != QAbstractSocket::UnconnectedState) {
            kind = NetError::Kind::Timeout;
            failure = QStringLiteral("tempo esgotado ao conectar ao servidor de aplicação em %1.").arg(address(Host, Port));
        } else {
            failure = QStringLiteral("falha ao conectar ao servidor de aplicação em %1: %2")
                          .arg(address(Host, Port), socket.errorString());
        }
    }
    m_lastError = failure;
    m_connected = failure.isEmpty();
    if (!m_connected && ThrowException)
        throw NetError(kind, QStringLiteral("Não foi possível conectar: %1").arg(failure));
}

ServerReply TNetConnection::post(const QString &method, const QList<ServerArg> &args)
{
    QJsonArray body;
    for (const ServerArg &arg : args) {
        if (const QString *text = std::get_if<QString>(&arg))
            body.append(*text);
        else
            body.append(Packet::toJson(std::get<ChangePacket>(arg)));
    }

    QNetworkRequest request = m_endpoint->request(QStringLiteral("/%1/%2").arg(ServerName, method));
    const QString token = HostSettings::instance().token();
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // While the server has no accounts, its history names whoever is logged in here.
    static const QByteArray localUser = [] {
        const passwd *account = getpwuid(getuid());
        return account ? QByteArray(account->pw_name) : QByteArray();
    }();
    if (!localUser.isEmpty())
        request.setRawHeader("X-Rcd-User", localUser);

    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    const QByteArray sent = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.setHeader(QNetworkRequest::ContentLengthHeader, sent.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto *upload = new SingleSendBody(sent, nullptr);
    QNetworkReply *reply = m_manager->post(request, upload);
    upload->setParent(reply);
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply, [](QNetworkReply *r) { r->deleteLater(); });
    // Left unignored, they end the call; kept to say why.
    QList<QSslError> tlsErrors;
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&tlsErrors](const QList<QSslError> &errors) { tlsErrors = errors; });
    bool timedOut = false;
    if (!reply->isFinished()) {
        LocalWait wait;
        wait.quitOn(reply, &QNetworkReply::finished);
        if (!wait.exec(TimeoutMs)) {
            timedOut = true;
            reply->abort();
        }
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timedOut || !status.isValid() || status.toInt() != 200)
        failTransport(*reply, timedOut, method, tlsErrors);

    try {
        return ReplyEnvelope::read(reply->readAll());
    } catch (const MalformedReply &e) {
        throw NetError(NetError::Kind::Malformed,
                       QStringLiteral("Resposta inválida do servidor de aplicação para %1: %2").arg(method, e.why()));
    }
}

void TNetConnection::failTransport(QNetworkReply &reply, bool timedOut, const QString &method,
                                   const QList<QSslError> &tlsErrors) const
{
    const QString where = address(Host, Port);
    if (timedOut)
        throw NetError(NetError::Kind::Timeout,
                       QStringLiteral("Tempo esgotado aguardando o servidor de aplicação em %1 (%2 s) na chamada %3.")
                           .arg(where)
                           .arg(TimeoutMs / 1000.0)
                           .arg(method));
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply.error() == QNetworkReply::ConnectionRefusedError)
            throw NetError(NetError::Kind::Refused,
                           QStringLiteral("Conexão recusada pelo servidor de aplicação em %1.").arg(where));
        // Nothing was sent before the handshake failed.
        if (reply.error() == QNetworkReply::SslHandshakeFailedError)
            throw NetError(NetError::Kind::Refused, QStringLiteral("A chamada %1 não foi enviada: %2")
                                                        .arg(method, m_endpoint->tlsRefusal(tlsErrors, reply.errorString())));
        // The connection went down after the call left: it may or may not have been done.
        if (reply.error() == QNetworkReply::ContentReSendError || reply.error() == QNetworkReply::RemoteHostClosedError)
            throw NetError(NetError::Kind::Refused,
                           QStringLiteral("A conexão com o servidor de aplicação em %1 caiu durante a chamada %2; "
                                          "não se sabe se ela foi concluída.")
                               .arg(where, method));
        throw NetError(NetError::Kind::Refused,
                       QStringLiteral("Falha de comunicação com o servidor de aplicação em %1: %2").arg(where, reply.errorString()));
    }
    const int code = status.toInt();
    // The server's short text for the status, when it sent one.
    QString detail;
    const QByteArray body = reply.readAll().left(400);
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject() && document.object().value(QLatin1String("error")).isString())
        detail = document.object().value(QLatin1String("error")).toString();
    else
        detail = QString::fromUtf8(body).trimmed().left(200);
    QString text;
    switch (code) {
    case 401:
        text = QStringLiteral("Acesso negado pelo servidor de aplicação (HTTP 401): token ausente ou inválido.");
        break;
    case 404:
        text = QStringLiteral("Método %1 não encontrado no servidor de aplicação (HTTP 404).").arg(method);
        break;
    default:
        text = QStringLiteral("O servidor de aplicação respondeu HTTP %1 na chamada %2.").arg(code).arg(method);
    }
    if (!detail.isEmpty())
        text += u' ' + detail;
    throw NetError(NetError::Kind::HttpStatus, text);
}
