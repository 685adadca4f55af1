#include "accounts/role.h"

#include <QStringList>

namespace Accounts {

namespace {

const char *const names[] = {"consulta", "operador", "administrador"};

} // namespace

QString roleName(Role role)
{
    return QString::fromLatin1(names[int(role)]);
}

std::optional<Role> roleFromName(const QString &name)
{
    for (int i = 0; i < int(std::size(names)); ++i) {
        if (name == QLatin1String(names[i]))
            return Role(i);
    }
    return std::nullopt;
}

QString roleNames()
{
    QStringList all;
    for (const char *name : names)
        all << QString::fromLatin1(name);
    return all.join(QStringLiteral(", "));
}

} // namespace Accounts
