#pragma once
// What an account may do. "consulta" reads, "operador" also changes relationships,
// "administrador" also manages the accounts.

#include <QString>
#include <optional>

namespace Accounts {

enum class Role { Consulta, Operador, Administrador };

QString roleName(Role role);

// The role a name spells; none for any other text.
std::optional<Role> roleFromName(const QString &name);

// The names, in order of growing rights, for messages.
QString roleNames();

} // namespace Accounts
