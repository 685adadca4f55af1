#pragma once
// Wiping what must not linger in memory: the password typed at the login, the body that
// carried it, a session token that ended. Best effort: the bytes of this very copy are
// overwritten (a copy shared with another is left to that one and only dropped here), then
// the value is emptied.

#include <QByteArray>
#include <QString>

void wipeSecret(QByteArray &bytes);
void wipeSecret(QString &text);
