#include "requestsizeguard.h"

#include "dispatcher.h"

#include <QTcpSocket>

namespace Rpc {

namespace {

constexpr qsizetype maxHeadBytes = 64 * 1024;

struct HeadFacts {
    bool valid = true;
    bool chunked = false;
    bool expectsContinue = false;
    qint64 contentLength = 0;
};

HeadFacts readHead(const QByteArray &head)
{
    HeadFacts facts;
    bool lengthSeen = false;
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) { // line 0 is the request line
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool numeric = false;
            const qint64 length = value.toLongLong(&numeric);
            // Two different lengths are how a request is smuggled past one parser to another.
            if (!numeric || length < 0 || (lengthSeen && length != facts.contentLength))
                facts.valid = false;
            facts.contentLength = length;
            lengthSeen = true;
        } else if (name == "transfer-encoding") {
            facts.chunked = true;
        } else if (name == "expect") {
            facts.expectsContinue = value.toLower() == "100-continue";
        }
    }
    return facts;
}

} // namespace

RequestSizeGuard::RequestSizeGuard(QTcpSocket *socket, qint64 maxBodyBytes)
    : QObject(socket)
    , m_socket(socket)
    , m_maxBody(maxBodyBytes)
{
    connect(m_socket, &QTcpSocket::readyRead, this, &RequestSizeGuard::onReadyRead);
}

void RequestSizeGuard::onReadyRead()
{
    // The parser reads everything it is given, so what is available now is what is new.
    const qint64 available = m_socket->bytesAvailable();
    if (m_state == State::Body && available <= m_bodyLeft) {
        m_bodyLeft -= available;
        if (m_bodyLeft == 0)
            m_state = State::Head;
        return;
    }
    inspect(m_socket->peek(available));
}

void RequestSizeGuard::inspect(const QByteArray &bytes)
{
    qsizetype pos = 0;
    while (pos < bytes.size() && m_state != State::Refused) {
        if (m_state == State::Body) {
            const qint64 take = qMin<qint64>(m_bodyLeft, bytes.size() - pos);
            pos += take;
            m_bodyLeft -= take;
            if (m_bodyLeft == 0)
                m_state = State::Head;
            continue;
        }
        if (!takeHead(bytes, pos))
            return;
    }
}

// Gathers head bytes from pos on; when the head is complete, decides on the request and
// moves pos past the head. Returns false when more bytes are needed or the request was refused.
bool RequestSizeGuard::takeHead(const QByteArray &bytes, qsizetype &pos)
{
    const qsizetype before = m_head.size();
    m_head.append(bytes.constData() + pos, bytes.size() - pos);
    const qsizetype end = m_head.indexOf("\r\n\r\n", qMax<qsizetype>(0, before - 3));
    if ((end < 0 && m_head.size() > maxHeadBytes) || end > maxHeadBytes) {
        refuse(431, "Request Header Fields Too Large", QStringLiteral("Cabeçalho da requisição grande demais."), 0);
        return false;
    }
    if (end < 0) {
        pos = bytes.size();
        return false;
    }
    pos += end + 4 - before;
    const HeadFacts facts = readHead(m_head.left(end));
    m_head.clear();
    const qint64 bodyInHand = bytes.size() - pos;

    if (!facts.valid) {
        refuse(400, "Bad Request", QStringLiteral("Requisição malformada."), 0);
        return false;
    }
    if (facts.chunked) {
        refuse(411, "Length Required", QStringLiteral("Informe o tamanho do corpo (Content-Length)."), 0);
        return false;
    }
    if (facts.contentLength > m_maxBody) {
        refuse(413, "Payload Too Large",
               QStringLiteral("Requisição grande demais: o limite é de %1 bytes.").arg(m_maxBody),
               qMax<qint64>(0, facts.contentLength - bodyInHand));
        return false;
    }
    if (facts.expectsContinue && facts.contentLength > bodyInHand)
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    m_bodyLeft = facts.contentLength;
    m_state = m_bodyLeft > 0 ? State::Body : State::Head;
    return true;
}

void RequestSizeGuard::refuse(int status, const char *reason, const QString &text, qint64 bodyStillComing)
{
    m_state = State::Refused;
    m_bodyLeft = bodyStillComing;
    // Silence the HTTP parser for good: it would otherwise go on buffering this request.
    disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
    connect(m_socket, &QTcpSocket::readyRead, this, &RequestSizeGuard::drain);
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    m_socket->skip(m_socket->bytesAvailable());

    const QByteArray body = errorEnvelope(text);
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    response += "Content-Type: application/json\r\nConnection: close\r\nContent-Length: ";
    response += QByteArray::number(body.size()) + "\r\n\r\n" + body;
    m_socket->write(response);
    if (m_bodyLeft == 0)
        m_socket->disconnectFromHost();
}

void RequestSizeGuard::drain()
{
    const qint64 skipped = m_socket->skip(m_socket->bytesAvailable());
    m_bodyLeft -= qMax<qint64>(0, skipped);
    if (m_bodyLeft <= 0)
        m_socket->disconnectFromHost();
}

GuardedTcpServer::GuardedTcpServer(qint64 maxBodyBytes, QObject *parent)
    : QTcpServer(parent)
    , m_maxBody(maxBodyBytes)
{
}

void GuardedTcpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    new RequestSizeGuard(socket, m_maxBody);
    addPendingConnection(socket);
}

} // namespace Rpc
