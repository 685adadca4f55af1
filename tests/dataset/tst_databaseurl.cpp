// The one reading of a database URL, for the server and the host alike: what each form gives,
// and what is refused, without ever repeating a password.
#include "dataset/databaseurl.h"

#include <QTest>

class TestDatabaseUrl : public QObject {
    Q_OBJECT

private slots:
    void readsEachForm_data();
    void readsEachForm();
    void refusesWhatItCannotUse_data();
    void refusesWhatItCannotUse();
};

namespace {

// dialect|path|user|host|port|database, then the URL shown back.
QString described(const DatabaseUrl &url)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6 -> %7")
        .arg(url.dialect == SqlDialect::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgresql"), url.path,
             url.user, url.host)
        .arg(url.port)
        .arg(url.database, url.display());
}

} // namespace

void TestDatabaseUrl::readsEachForm_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("read");
    QTest::newRow("SQLite file") << "sqlite:/var/lib/rcd/rcd.sqlite"
                                 << "sqlite|/var/lib/rcd/rcd.sqlite|||5432| -> sqlite:/var/lib/rcd/rcd.sqlite";
    QTest::newRow("SQLite, relative path") << "sqlite:rcd.db" << "sqlite|rcd.db|||5432| -> sqlite:rcd.db";
    QTest::newRow("PostgreSQL, every part") << "postgresql://rcd@db.example:5433/rcd_prod"
                                            << "postgresql||rcd|db.example|5433|rcd_prod -> postgresql://rcd@db.example:5433/rcd_prod";
    QTest::newRow("PostgreSQL, default port") << "postgresql://rcd@127.0.0.1/rcd"
                                              << "postgresql||rcd|127.0.0.1|5432|rcd -> postgresql://rcd@127.0.0.1:5432/rcd";
    QTest::newRow("postgres scheme, as libpq has it") << "postgres://rcd@127.0.0.1:5432/rcd"
                                                      << "postgresql||rcd|127.0.0.1|5432|rcd -> postgresql://rcd@127.0.0.1:5432/rcd";
    QTest::newRow("no user: libpq's default") << "postgresql://127.0.0.1:5432/rcd"
                                              << "postgresql|||127.0.0.1|5432|rcd -> postgresql://127.0.0.1:5432/rcd";
}

void TestDatabaseUrl::readsEachForm()
{
    QFETCH(QString, url);
    QFETCH(QString, read);
    QCOMPARE(described(DatabaseUrl::parse(url)), read);
}

void TestDatabaseUrl::refusesWhatItCannotUse_data()
{
    using Fault = DatabaseUrlError::Fault;
    QTest::addColumn<QString>("url");
    QTest::addColumn<Fault>("fault");
    QTest::newRow("empty") << "" << Fault::UnknownScheme;
    QTest::newRow("another database") << "mysql://rcd@127.0.0.1/rcd" << Fault::UnknownScheme;
    QTest::newRow("SQLite without a path") << "sqlite:" << Fault::NoPath;
    QTest::newRow("a password") << "postgresql://rcd:segredo@127.0.0.1:5432/rcd" << Fault::Password;
    QTest::newRow("a password, postgres scheme") << "postgres://rcd:segredo@127.0.0.1/rcd" << Fault::Password;
    QTest::newRow("options") << "postgresql://rcd@127.0.0.1/rcd?sslmode=disable" << Fault::Options;
    QTest::newRow("a fragment") << "postgresql://rcd@127.0.0.1/rcd#x" << Fault::Options;
    QTest::newRow("no database") << "postgresql://rcd@127.0.0.1:5432/" << Fault::Incomplete;
    QTest::newRow("no host") << "postgresql://rcd@/rcd" << Fault::Incomplete;
    QTest::newRow("a path for a database") << "postgresql://rcd@127.0.0.1/rcd/x" << Fault::Incomplete;
    QTest::newRow("a port out of range") << "postgresql://rcd@127.0.0.1:99999/rcd" << Fault::Malformed;
}

void TestDatabaseUrl::refusesWhatItCannotUse()
{
    QFETCH(QString, url);
    QFETCH(DatabaseUrlError::Fault, fault);
    try {
        DatabaseUrl::parse(url);
        QFAIL("taken");
    } catch (const DatabaseUrlError &error) {
        QCOMPARE(error.fault(), fault);
        QVERIFY2(!QString::fromUtf8(error.what()).contains(QLatin1String("segredo")), error.what());
    }
}

QTEST_GUILESS_MAIN(TestDatabaseUrl)
#include "tst_databaseurl.moc"
