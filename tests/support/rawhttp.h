#pragma once
// Bytes written straight to the server's socket, for what RpcClient cannot send: a slow head,
// a bad one, a body that never comes.

#include <QByteArray>
#include <QTcpSocket>

// Writes request on a fresh connection (or on keep, left open) and returns what comes back:
// the first complete response (head and Content-Length body), or whatever arrived before the
// connection closed.
QByteArray exchange(quint16 port, const QByteArray &request, QTcpSocket *keep = nullptr);

// The status of a response, 0 when it is none.
int statusOf(const QByteArray &response);
