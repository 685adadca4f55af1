#include "hostsettings.h"

#include <QFile>
#include <QSettings>
#include <QUrl>
#include <stdexcept>

namespace {
const QString defaultServer = QStringLiteral("http://127.0.0.1:8052");

// "host:port" is accepted as well as a full URL.
QUrl serverUrlOf(const QString &text)
{
    return QUrl(text.contains(QLatin1String("://")) ? text : QStringLiteral("http://") + text);
}
} // namespace

HostSettings &HostSettings::instance()
{
    static HostSettings settings;
    return settings;
}

HostSettings::HostSettings() { reload(); }

void HostSettings::reload()
{
    const QSettings stored(QStringLiteral("rcd"), QStringLiteral("rcd-host"));
    m_server = stored.value(QStringLiteral("server"), defaultServer).toString();
    m_db = stored.value(QStringLiteral("db")).toString();
    m_tokenFile = stored.value(QStringLiteral("tokenFile")).toString();
    m_modules = stored.value(QStringLiteral("modules")).toString();
    const int seconds = stored.value(QStringLiteral("timeout"), 30).toInt();
    m_timeoutMs = (seconds > 0 ? seconds : 30) * 1000;
}

QString HostSettings::serverHost() const
{
    return serverUrlOf(m_server).host();
}

int HostSettings::serverPort() const
{
    return serverUrlOf(m_server).port(80);
}

QString HostSettings::token() const
{
    if (m_tokenFile.isEmpty())
        return {};
    QFile file(m_tokenFile);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Não foi possível ler o arquivo de token %1: %2")
                                     .arg(m_tokenFile, file.errorString())
                                     .toStdString());
    return QString::fromUtf8(file.readAll()).trimmed();
}
