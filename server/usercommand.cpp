#include "usercommand.h"

#include "accounts/accountstore.h"
#include "accounts/passwordhash.h"
#include "passwordprompt.h"

#include <cstdio>
#include <stdexcept>

namespace {

const QString usage = QStringLiteral(
    "usage: user add LOGIN --role ROLE --name \"FULL NAME\" | user passwd LOGIN | user disable LOGIN | user list");

[[noreturn]] void refuse(const QString &why)
{
    throw std::invalid_argument(why.toStdString());
}

void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
}

// Takes "--option VALUE" off arguments; empty when absent.
QString takeValue(QStringList &arguments, const QString &option)
{
    const qsizetype at = arguments.indexOf(option);
    if (at < 0)
        return QString();
    if (at + 1 >= arguments.size())
        refuse(QStringLiteral("%1 wants a value").arg(option));
    const QString value = arguments.at(at + 1);
    arguments.remove(at, 2);
    return value;
}

QByteArray newPasswordHash(const QString &login)
{
    QByteArray password = PasswordPrompt::readNew(login);
    const QByteArray hash = Accounts::PasswordHash::make(password);
    Accounts::PasswordHash::wipe(password);
    return hash;
}

} // namespace

std::optional<UserCommand> UserCommand::take(QStringList &arguments)
{
    if (arguments.value(1) != u"user")
        return std::nullopt;
    static const QStringList verbs{QStringLiteral("add"), QStringLiteral("passwd"), QStringLiteral("disable"), QStringLiteral("list")};
    const qsizetype verb = verbs.indexOf(arguments.value(2));
    if (verb < 0)
        refuse(usage);
    UserCommand command;
    command.m_verb = Verb(verb);
    qsizetype taken = 3;
    if (command.m_verb != Verb::List) {
        command.m_login = arguments.value(3);
        if (command.m_login.isEmpty() || command.m_login.startsWith(u'-'))
            refuse(usage);
        Accounts::AccountStore::checkLogin(command.m_login);
        taken = 4;
    }
    arguments.erase(arguments.begin() + 1, arguments.begin() + taken);
    if (command.m_verb == Verb::Add) {
        const QString role = takeValue(arguments, QStringLiteral("--role"));
        const std::optional<Accounts::Role> known = Accounts::roleFromName(role);
        if (!known)
            refuse(QStringLiteral("--role wants one of %1, not \"%2\"").arg(Accounts::roleNames(), role));
        command.m_role = *known;
        command.m_name = takeValue(arguments, QStringLiteral("--name"));
        if (command.m_name.isEmpty())
            refuse(QStringLiteral("user add wants the account's full name: --name \"FULL NAME\""));
    }
    arguments << QStringLiteral("--no-serve");
    return command;
}

int UserCommand::run(Storage::Database &db) const
{
    Accounts::AccountStore store(db);
    switch (m_verb) {
    case Verb::Add: {
        // Checked before the password is asked for; it is hashed outside any transaction.
        db.inTransaction(Storage::Access::Read, [&] { store.requireAbsent(m_login); });
        const QByteArray hash = newPasswordHash(m_login);
        db.inTransaction(Storage::Access::Write, [&] { store.add(m_login, m_name, m_role, hash); });
        print(QStringLiteral("account %1 (%2) added").arg(m_login, Accounts::roleName(m_role)));
        break;
    }
    case Verb::Passwd: {
        db.inTransaction(Storage::Access::Read, [&] { store.requireExisting(m_login); });
        const QByteArray hash = newPasswordHash(m_login);
        db.inTransaction(Storage::Access::Write, [&] { store.setPassword(m_login, hash); });
        print(QStringLiteral("password of %1 changed").arg(m_login));
        break;
    }
    case Verb::Disable:
        db.inTransaction(Storage::Access::Write, [&] { store.disable(m_login); });
        print(QStringLiteral("account %1 disabled").arg(m_login));
        break;
    case Verb::List:
        list(db);
        break;
    }
    return 0;
}

void UserCommand::list(Storage::Database &db) const
{
    QList<Accounts::Account> accounts;
    db.inTransaction(Storage::Access::Read, [&] { accounts = Accounts::AccountStore(db).list(); });
    print(QStringLiteral("%1 %2 %3 %4 %5").arg(QStringLiteral("LOGIN"), -30).arg(QStringLiteral("ROLE"), -13)
              .arg(QStringLiteral("ACTIVE"), -6).arg(QStringLiteral("CHANGED"), -20).arg(QStringLiteral("NAME")));
    for (const Accounts::Account &account : accounts)
        print(QStringLiteral("%1 %2 %3 %4 %5")
                  .arg(account.login, -30)
                  .arg(Accounts::roleName(account.role), -13)
                  .arg(account.active ? QStringLiteral("yes") : QStringLiteral("no"), -6)
                  .arg(account.changed, -20)
                  .arg(account.name));
}
