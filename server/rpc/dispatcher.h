#pragma once
// Runs one method call: reads the JSON arguments, runs the method in one transaction and turns
// the outcome into the reply envelope.
//
//   200 {"ok": true, "payload": <data packet>}     the method ran and succeeded
//   200 {"ok": false, "error": "<Portuguese>"}     the method ran and refused (nothing kept)
//   400 malformed body   503 database unreachable   500 unexpected fault
//                                                  {"ok": false, "error": "<short text>"}
//
// A database that is full, read-only or kept locked refuses in the envelope, with a text that
// says nothing was kept; the log line of such a failure carries the database's own reason.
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
    void addModule(const ModuleTable &module);

    // Null when the module or the method is unknown.
    const Method *find(const QString &module, const QString &method) const;

    // Runs the call on db, the caller's own connection. Once the modules are added, any
    // number of threads may call at once, each with its own connection.
    Reply call(Storage::Database &db, const QString &module, const Method &method, const QByteArray &body) const;

private:
    Reply run(Storage::Database &db, const Method &method, const QByteArray &body) const;

    QHash<QString, ModuleTable> m_modules;
};

} // namespace Rpc
