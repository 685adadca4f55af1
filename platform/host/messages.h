#pragma once
// A screen's message table: "key|text" lines as the stored screen definition gives them.
//
// Msg(key) returns the text after the first '|' of the first line with that key, with each
// "\r\n" escape (backslash r backslash n as stored) turned into a real CR LF. For a key the
// table lacks, the host answers from a small table of its own ("Atual_Server", "Código",
// "msgOK", ...) and otherwise with the key itself, so a missing text shows up readably
// instead of as an empty box.

#include <QObject>
#include <QStringList>
#include <optional>

class TMessages : public QObject {
    Q_OBJECT
public:
    explicit TMessages(QObject *parent = nullptr);

    void setLines(const QStringList &lines);
    QStringList lines() const { return m_lines; }

    QString Msg(const QString &key) const;
    bool contains(const QString &key) const;

private:
    std::optional<QString> stored(const QString &key) const;
    QStringList m_lines;
};
