#pragma once
// One account as the server keeps it, without its password hash.

#include "accounts/role.h"

#include <QString>

namespace Accounts {

struct Account {
    QString login;
    QString name;
    Role role = Role::Consulta;
    bool active = true;
    QString created; // UTC, ISO 8601
    QString changed;
};

} // namespace Accounts
