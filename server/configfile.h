#pragma once
// rcd-appserver's configuration file: "key = value" lines, the keys named as the long options
// (threads = 8, log-format = json), blank lines and lines starting with '#' ignored. A line
// that is not of that form, a key the server does not know, a key given twice or a key without
// a value is refused with the file, the line and the key named, before anything is done.

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

class ConfigFile {
public:
    struct Entry {
        QString value;
        QString origin; // "FILE:LINE: key", for the messages that refuse the value
    };

    ConfigFile() = default;
    // Throws std::invalid_argument; keys are the ones the file may hold.
    static ConfigFile read(const QString &fileName, const QStringList &keys);

    std::optional<Entry> value(const QString &key) const;
    QString fileName() const { return m_fileName; }
    // Whether users other than the owner and the group may read it: such a file holds no secret.
    bool readableByOthers() const { return m_readableByOthers; }

private:
    QString m_fileName;
    QHash<QString, Entry> m_entries;
    bool m_readableByOthers = false;
};
