#pragma once
// The command line and environment of rcd-appserver, read into one value. The command line
// wins over the environment (RCD_LISTEN, RCD_DB, RCD_TOKEN), which wins over the defaults.

#include "databaseurl.h"
#include "httplimits.h"

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>

struct ServerOptions {
    QHostAddress address;
    QString addressText; // as the operator wrote it, for the "listening on" line
    quint16 port = 8052;
    DatabaseUrl database;
    QByteArray token;    // empty: none
    bool init = false;
    bool demo = false;
    int demoScale = 0;
    bool serve = true;
    int busyTimeoutMs = 10000;
    int threads = 1;          // workers, each with its own database connection
    Rpc::HttpLimits limits;

    // Throws std::invalid_argument with a message for the operator; exits itself for
    // --help and --version.
    static ServerOptions parse(const QStringList &arguments);
};
