#pragma once
// The server's log on standard error, one record a line, as text or, for log collectors, as
// one JSON object a line:
//
//   2026-12-18T14:55:00.123Z info client=127.0.0.1 status=200 reason="Não autorizado."
//   {"client":"127.0.0.1","level":"info","status":200,"time":"2026-12-18T14:55:00.123Z"}
//
// Time is UTC with milliseconds. A text value is quoted when it holds a blank, a quote or an
// equals sign; a null value is "-". Once installed, Qt's own messages (the storage's
// reconnects, say) come here too, so the whole log has one form.

#include <QJsonValue>
#include <QList>

namespace Rpc {

enum class LogFormat { Text, Json };
enum class LogLevel { Info, Warning, Error };

class LogWriter {
public:
    struct Field {
        const char *name;
        QJsonValue value; // a string, a whole number or null
    };

    explicit LogWriter(LogFormat format);
    ~LogWriter();
    LogWriter(const LogWriter &) = delete;
    LogWriter &operator=(const LogWriter &) = delete;

    // Any thread; a record is written whole, never interleaved with another.
    void write(LogLevel level, const QList<Field> &fields) const;
    // Qt's messages go through this writer until it is destroyed.
    void install();

    QByteArray format(LogLevel level, const QList<Field> &fields) const;

private:
    LogFormat m_format;
};

} // namespace Rpc
