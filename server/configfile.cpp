#include "configfile.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace {

[[noreturn]] void refuse(const QString &why)
{
    throw std::invalid_argument(why.toStdString());
}

} // namespace

ConfigFile ConfigFile::read(const QString &fileName, const QStringList &keys)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        refuse(QStringLiteral("cannot read the configuration file %1: %2").arg(fileName, file.errorString()));
    ConfigFile config;
    config.m_fileName = fileName;
    config.m_readableByOthers = QFileInfo(file).permissions().testFlag(QFileDevice::ReadOther);
    int number = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        ++number;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString where = QStringLiteral("%1:%2").arg(fileName).arg(number);
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            refuse(QStringLiteral("%1: \"key = value\" expected, as in \"threads = 8\"").arg(where));
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (!keys.contains(key))
            refuse(QStringLiteral("%1: unknown key \"%2\"; the keys are: %3").arg(where, key, keys.join(QStringLiteral(", "))));
        if (value.isEmpty())
            refuse(QStringLiteral("%1: %2 has no value").arg(where, key));
        if (config.m_entries.contains(key))
            refuse(QStringLiteral("%1: %2 given twice (first at %3)").arg(where, key, config.m_entries.value(key).origin));
        config.m_entries.insert(key, {value, QStringLiteral("%1: %2").arg(where, key)});
    }
    return config;
}

std::optional<ConfigFile::Entry> ConfigFile::value(const QString &key) const
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        return std::nullopt;
    return *it;
}
