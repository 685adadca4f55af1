#pragma once
// What a request's head presents to prove who sends it, sorted before its body is read: the
// service token, a session token (checked against the database on a worker), or nothing.

#include <QByteArray>

namespace Rpc {

struct Credential {
    enum class Kind { None, Service, Session };

    Kind kind = Kind::None;
    QByteArray sessionToken; // Session
};

} // namespace Rpc
