#pragma once
// Runs one method call: reads the JSON arguments, runs the method in one transaction and turns
// the outcome into the reply envelope.
//
//   200 {"ok": true, "payload": <data packet>}     the method ran and succeeded
//   200 {"ok": false, "error": "<Portuguese>"}     the method ran and refused (nothing kept)
//   400 malformed body   500 unexpected fault      {"ok": false, "error": "<short text>"}
//
// Every call logs one line on the category "rcd.rpc": "<module> <method> <ms>ms <ok|error>".
// Neither arguments nor payloads are logged.

#include "moduletable.h"

#include <QJsonObject>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcRpc)

namespace Rpc {

struct Reply {
    int status = 200;
    bool ok = false;
    QByteArray body; // a JSON envelope
};

// The envelope of a refusal, for the HTTP layer's own statuses as well.
QByteArray errorEnvelope(const QString &text);

class Dispatcher {
public:
    explicit Dispatcher(Storage::Database &db) : m_db(db) {}

    void addModule(const ModuleTable &module);

    // Null when the module or the method is unknown.
    const Method *find(const QString &module, const QString &method) const;

    Reply call(const QString &module, const Method &method, const QByteArray &body);

private:
    Reply run(const Method &method, const QByteArray &body);

    Storage::Database &m_db;
    QHash<QString, ModuleTable> m_modules;
};

} // namespace Rpc
