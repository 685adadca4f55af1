#pragma once
// One statement on a test's own connection, for sabotage and set-up: true when it ran, else a
// warning with the database's words and false.

#include <QSqlDatabase>

bool execOrWarn(QSqlDatabase db, const QString &sql);
