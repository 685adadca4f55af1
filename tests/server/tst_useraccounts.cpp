// Accounts as an administrator manages them with rcd-appserver user: each role stored with an
// Argon2id hash that only the password matches, a password that never shows and never comes
// from the command line, refusals that change nothing, disabling that keeps the account.

#include "accounts/passwordhash.h"
#include "fixture.h"
#include "serverrun.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QTest>

using namespace Fixture;

namespace {

const QByteArray joaoPassword = "joao-senha-1";

struct StoredAccount {
    QString name;
    QString role;
    QString active;
    QByteArray hash;
    QString created;
    QString changed;
};

} // namespace

class UserAccounts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void addStoresEachRoleWithItsHash_data();
    void addStoresEachRoleWithItsHash();
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();
    void passwdReplacesTheHash();
    void disableKeepsTheAccount();
    void listShowsAccountsWithoutHashes();

private:
    ServerRun user(const QStringList &arguments, const QByteArray &input = {});
    std::optional<StoredAccount> stored(const QString &login);
    QString accountRows();

    std::unique_ptr<TestServer> m_server;
};

void UserAccounts::initTestCase()
{
    FIXTURE_START_SERVER(m_server);
    m_server->stop();
}

void UserAccounts::init()
{
    QSqlQuery query(m_server->database());
    QVERIFY(query.exec(QStringLiteral("DELETE FROM USUARIO")));
    const ServerRun added = user({"add", "joao", "--role", "consulta", "--name", "João Souza"}, joaoPassword + '\n');
    QVERIFY2(added.exitCode == 0, qPrintable(added.output));
}

ServerRun UserAccounts::user(const QStringList &arguments, const QByteArray &input)
{
    return runServer(QStringList{QStringLiteral("user")} + arguments + QStringList{QStringLiteral("--db"), m_server->dbUrl()},
                     cleanServerEnvironment(), input);
}

std::optional<StoredAccount> UserAccounts::stored(const QString &login)
{
    QSqlQuery query(m_server->database());
    query.prepare(QStringLiteral("SELECT NMUSUARIO, IDPAPEL, IDATIVO, DSSENHA, DTCRIACAO, DTALTERACAO FROM USUARIO WHERE CDLOGIN = ?"));
    query.addBindValue(login);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return StoredAccount{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                         query.value(3).toString().toLatin1(), query.value(4).toString(), query.value(5).toString()};
}

QString UserAccounts::accountRows()
{
    QSqlQuery query(m_server->database());
    if (!query.exec(QStringLiteral("SELECT CDLOGIN, NMUSUARIO, IDPAPEL, IDATIVO, DSSENHA, DTALTERACAO FROM USUARIO ORDER BY CDLOGIN")))
        return QStringLiteral("cannot read USUARIO");
    QStringList rows;
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < 6; ++i)
            values << query.value(i).toString();
        rows << values.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char('\n'));
}

void UserAccounts::addStoresEachRoleWithItsHash_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("password");
    QTest::newRow("consulta") << "ana.lima" << "consulta" << "Ana Lima" << QByteArray("leitura-2026");
    QTest::newRow("operador") << "maria" << "operador" << "Maria da Conceição" << QByteArray("Fiscal#2026 com espaço");
    QTest::newRow("administrador") << "ADM_01" << "administrador" << "Administração Fiscal" << QByteArray("çãé-senha-longa");
}

void UserAccounts::addStoresEachRoleWithItsHash()
{
    QFETCH(QString, login);
    QFETCH(QString, role);
    QFETCH(QString, name);
    QFETCH(QByteArray, password);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

    const ServerRun added = user({"add", login, "--role", role, "--name", name}, password + '\n');
    QVERIFY2(added.exitCode == 0, qPrintable(added.output));
    QVERIFY2(!added.output.toUtf8().contains(password), "the password was shown");

    const std::optional<StoredAccount> account = stored(login);
    QVERIFY(account);
    QCOMPARE(account->name, name);
    QCOMPARE(account->role, role);
    QCOMPARE(account->active, QStringLiteral("S"));
    QVERIFY2(account->hash.startsWith("$argon2id$"), account->hash.constData());
    QVERIFY(!account->hash.contains(password));
    QVERIFY(Accounts::PasswordHash::verify(account->hash, password));
    QVERIFY(!Accounts::PasswordHash::verify(account->hash, password + 'x'));
    const QDateTime created = QDateTime::fromString(account->created, Qt::ISODate);
    QVERIFY2(created.isValid() && created.timeSpec() == Qt::UTC && created >= before, qPrintable(account->created));
    QCOMPARE(account->changed, account->created);
}

void UserAccounts::refusalsChangeNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QByteArray good = "senha-boa-123\n";
    QTest::newRow("unknown role") << QStringList{"add", "maria", "--role", "gerente", "--name", "Maria"} << good << 2
                                  << "--role wants one of consulta, operador, administrador, not \"gerente\"";
    QTest::newRow("no role") << QStringList{"add", "maria", "--name", "Maria"} << good << 2 << "--role wants one of";
    QTest::newRow("no name") << QStringList{"add", "maria", "--role", "operador"} << good << 2 << "wants the account's full name";
    QTest::newRow("login with a space") << QStringList{"add", "ma ria", "--role", "operador", "--name", "Maria"} << good << 2
                                        << "is not a valid login";
    QTest::newRow("login too long") << QStringList{"add", QString(31, u'a'), "--role", "operador", "--name", "Maria"} << good
                                    << 2 << "is not a valid login";
    QTest::newRow("login taken") << QStringList{"add", "joao", "--role", "administrador", "--name", "Outro"} << good << 1
                                 << "the login joao exists already";
    QTest::newRow("control character in the name") << QStringList{"add", "maria", "--role", "operador", "--name", "Maria\tSilva"}
                                                    << good << 1 << "must not hold control characters";
    QTest::newRow("name too long") << QStringList{"add", "maria", "--role", "operador", "--name", QString(101, u'x')} << good << 1
                                   << "1 to 100 characters";
    QTest::newRow("short password") << QStringList{"add", "maria", "--role", "operador", "--name", "Maria"}
                                    << QByteArray("curta\n") << 1 << "at least 8 characters";
    QTest::newRow("no password") << QStringList{"add", "maria", "--role", "operador", "--name", "Maria"} << QByteArray() << 1
                                 << "at least 8 characters";
    QTest::newRow("password too long") << QStringList{"add", "maria", "--role", "operador", "--name", "Maria"}
                                       << QByteArray(1025, 'p') + '\n' << 1 << "at most 1024 characters";
    QTest::newRow("password on the command line")
        << QStringList{"add", "maria", "--role", "operador", "--name", "Maria", "--password", "senha-boa-123"} << good << 1
        << "Unknown option 'password'";
    QTest::newRow("short new password") << QStringList{"passwd", "joao"} << QByteArray("1234567\n") << 1 << "at least 8 characters";
    QTest::newRow("password of nobody") << QStringList{"passwd", "ninguem"} << good << 1 << "there is no account ninguem";
    QTest::newRow("disabling nobody") << QStringList{"disable", "ninguem"} << QByteArray() << 1 << "there is no account ninguem";
    QTest::newRow("unknown verb") << QStringList{"remove", "joao"} << QByteArray() << 2 << "usage: user add LOGIN";
    QTest::newRow("no login") << QStringList{"disable"} << QByteArray() << 2 << "usage: user add LOGIN";
}

void UserAccounts::refusalsChangeNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QString before = accountRows();

    const ServerRun refused = user(arguments, input);
    QCOMPARE(refused.exitCode, exitCode);
    QVERIFY2(refused.output.contains(message), qPrintable(refused.output));
    QVERIFY2(!refused.output.contains(QLatin1String("senha-boa-123")), "the password was shown");
    QCOMPARE(accountRows(), before);
}

void UserAccounts::passwdReplacesTheHash()
{
    const StoredAccount before = stored(QStringLiteral("joao")).value();
    QTest::qWait(1100); // the change's time differs from the creation's by at least a second
    const ServerRun changed = user({"passwd", "joao"}, "nova-senha-456\n");
    QVERIFY2(changed.exitCode == 0, qPrintable(changed.output));
    QVERIFY(!changed.output.contains(QLatin1String("nova-senha-456")));

    const StoredAccount after = stored(QStringLiteral("joao")).value();
    QVERIFY(Accounts::PasswordHash::verify(after.hash, "nova-senha-456"));
    QVERIFY(!Accounts::PasswordHash::verify(after.hash, joaoPassword));
    QCOMPARE(after.created, before.created);
    QVERIFY(after.changed > before.changed);
    QCOMPARE(after.role, before.role);
    QCOMPARE(after.active, QStringLiteral("S"));
}

void UserAccounts::disableKeepsTheAccount()
{
    const StoredAccount before = stored(QStringLiteral("joao")).value();
    const ServerRun disabled = user({"disable", "joao"});
    QVERIFY2(disabled.exitCode == 0, qPrintable(disabled.output));

    const StoredAccount after = stored(QStringLiteral("joao")).value();
    QCOMPARE(after.active, QStringLiteral("N"));
    QCOMPARE(after.hash, before.hash);
    QCOMPARE(after.name, before.name);
}

void UserAccounts::listShowsAccountsWithoutHashes()
{
    QVERIFY(user({"add", "maria", "--role", "administrador", "--name", "Maria da Conceição"}, "senha-boa-123\n").exitCode == 0);
    QVERIFY(user({"disable", "joao"}).exitCode == 0);

    const ServerRun listed = user({"list"});
    QVERIFY2(listed.exitCode == 0, qPrintable(listed.output));
    const QStringList lines = listed.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).startsWith(QLatin1String("LOGIN")));
    const QStringList joao = lines.at(1).simplified().split(QLatin1Char(' '));
    QCOMPARE(joao.mid(0, 3), (QStringList{"joao", "consulta", "no"}));
    QVERIFY(lines.at(1).endsWith(QStringLiteral("João Souza")));
    const QStringList maria = lines.at(2).simplified().split(QLatin1Char(' '));
    QCOMPARE(maria.mid(0, 3), (QStringList{"maria", "administrador", "yes"}));
    QVERIFY(lines.at(2).endsWith(QStringLiteral("Maria da Conceição")));
    QVERIFY(!listed.output.contains(QLatin1String("argon2")));
}

QTEST_GUILESS_MAIN(UserAccounts)
#include "tst_useraccounts.moc"
