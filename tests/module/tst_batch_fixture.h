#pragma once
// What the batch tests share: the real server on a small database whose every row is known,
// the main screen created fresh for each test against it, and a scripted prompter that can
// act while a box is open.
//
// The database: taxes "01" (IRRF, revenue codes 0561 and 0588) and "02" (PIS, 5952);
// suppliers 1, 2, 7, 12, 21 whose company names sort in another order than their codes
// (2, 12, 7, 21, 1); customers 10, 100, 3; branches 0001, 0002, 0010. Codes were chosen so
// that a substring match of "_1_12_" would also let 2 and 21 through.

#include "cli_rcd52300.h"
#include "hostframework.h"
#include "hostsettings.h"
#include "scriptedprompter.h"
#include "testserver.h"

#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

namespace BatchTest {

inline const QChar CR(13);

// A prompter whose boxes can do something while they are open, as a colleague at another
// desk could: change the database under the question, stop the server, or read the rows the
// list dialog offers. Answers and the log are the scripted prompter's.
class HookedPrompter : public ScriptedPrompter {
public:
    std::function<void()> whileAsking;
    std::function<void(DataSource &)> whileListing;
    std::function<void(const QString &caption)> whenBusy;

    Answer confirm(const QString &text) override
    {
        if (whileAsking)
            whileAsking();
        return ScriptedPrompter::confirm(text);
    }

    QString searchList(DataSource &source, const QString &keyField, const QString &title,
                       const QString &selection) override
    {
        if (whileListing)
            whileListing(source);
        return ScriptedPrompter::searchList(source, keyField, title, selection);
    }

    void busyShown(QWidget *over, int kind, const QString &caption) override
    {
        ScriptedPrompter::busyShown(over, kind, caption);
        if (whenBusy)
            whenBusy(caption);
    }
};

inline void exec(QSqlDatabase db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    QVERIFY2(query.prepare(sql), qPrintable(query.lastError().text()));
    for (const QVariant &value : values)
        query.addBindValue(value);
    QVERIFY2(query.exec(), qPrintable(sql + QStringLiteral(": ") + query.lastError().text()));
}

inline void seedParticipants(QSqlDatabase db)
{
    exec(db, QStringLiteral("INSERT INTO IMPOSTO (CDIMPOSTO, NMIMPOSTO) VALUES ('01', 'IRRF'), ('02', 'PIS')"));
    exec(db, QStringLiteral("INSERT INTO RECEITACONTR (CDIMPOSTO, CDRECEITACONTR, NMRECEITACONTR) VALUES "
                            "('01', '0561', 'Rendimento do trabalho assalariado'), "
                            "('01', '0588', 'Rendimento do trabalho sem vínculo empregatício'), "
                            "('02', '5952', 'Retenção de CSLL, COFINS e PIS')"));
    exec(db, QStringLiteral("INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, NMRAZSOCFORN, IDTPIJURFORN) VALUES "
                            "('1', '11222333000181', 'Zeta Serviços Ltda', 'J'), "
                            "('2', '22333444000104', 'Alfa Comércio Ltda', 'J'), "
                            "('7', '52998224725', 'Mu Engenharia', 'F'), "
                            "('12', '33444555000160', 'Beta Transportes S.A.', 'J'), "
                            "('21', '44555666000143', 'Omega Consultoria Ltda', 'J')"));
    exec(db, QStringLiteral("INSERT INTO CLIENTE (CDCLIENTE, NRINSJURCLIE, IDTPIJURCLIE, NMFANTCLIE, NMRAZSOCCLIE) VALUES "
                            "('3', '55666777000126', 'J', 'Atacado Sul', 'Atacadista Sul Ltda'), "
                            "('10', '66777888000102', 'J', 'Mercado Norte', 'Mercado Norte S.A.'), "
                            "('100', '11144477735', 'F', 'Ana', 'Ana Souza')"));
    exec(db, QStringLiteral("INSERT INTO FILIAL (CDFILIAL, NMFILIAL, NMRAZSOCFILI, NRINSJURFILI, IDTPIJURFILI) VALUES "
                            "('0002', 'Campinas', 'Empresa Filial Campinas', '77888999000270', 'J'), "
                            "('0001', 'Matriz', 'Empresa Matriz', '77888999000190', 'J'), "
                            "('0010', 'Recife', 'Empresa Filial Recife', '77888999001000', 'J')"));
}

inline QString codeColumn(const QString &tipo)
{
    if (tipo == QLatin1String("F"))
        return QStringLiteral("CDFORNECED");
    if (tipo == QLatin1String("C"))
        return QStringLiteral("CDCLIENTE");
    return QStringLiteral("CDFILIAL");
}

// Relationships written as "TYPE:CODE:TAX:REVENUE", e.g. "F:2:01:0588".
inline void setRelations(QSqlDatabase db, const QStringList &relations)
{
    exec(db, QStringLiteral("DELETE FROM RELACCODRECPART"));
    for (const QString &relation : relations) {
        const QStringList part = relation.split(u':');
        QVERIFY2(part.size() == 4, qPrintable(relation));
        exec(db,
             QStringLiteral("INSERT INTO RELACCODRECPART (IDTIPO, %1, CDIMPOSTO, CDRECEITA) VALUES (?, ?, ?, ?)")
                 .arg(codeColumn(part[0])),
             {part[0], part[1], part[2], part[3]});
    }
}

// Every stored relationship in the same form, sorted.
inline QStringList relations(QSqlDatabase db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT IDTIPO, COALESCE(CDFORNECED, CDCLIENTE, CDFILIAL), CDIMPOSTO, CDRECEITA "
                                   "FROM RELACCODRECPART")))
        return {QStringLiteral("query failed: ") + query.lastError().text()};
    QStringList out;
    while (query.next())
        out << QStringList{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                           query.value(3).toString()}
                   .join(u':');
    out.sort();
    return out;
}

inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// One server on the known database, and the main screen opened on it for one test.
class Fixture {
public:
    // False when the backend cannot be had (PostgreSQL without RCD_TEST_PG_URL) or fails.
    bool start(TestBackend backend)
    {
        TestServerOptions options;
        options.backend = backend;
        m_server = std::make_unique<TestServer>(options);
        if (!m_server->start()) {
            m_error = m_server->errorString();
            return false;
        }
        seedParticipants(m_server->database());
        return !QTest::currentTestFailed();
    }
    QString errorString() const { return m_error; }

    TestServer &server() { return *m_server; }
    QSqlDatabase db() { return m_server->database(); }
    HookedPrompter &prompter() { return *m_prompter; }

    // Points the host at this server and database, installs a fresh prompter and creates the
    // main screen; the start-up calls are forgotten.
    void openScreen()
    {
        HostSettings &settings = HostSettings::instance();
        settings.setServerUrl(QStringLiteral("http://%1:%2").arg(m_server->host()).arg(m_server->port()));
        settings.setDbUrl(m_server->dbUrl());
        auto prompter = std::make_unique<HookedPrompter>();
        m_prompter = prompter.get();
        setPrompter(std::move(prompter));
        Rcd52300::CriaRelacCodRece();
        QVERIFY(Rcd52300::frmRelacCodRece);
        m_prompter->clearLog();
        m_server->clearCalls();
    }

    // Destroys the screen and puts the real dialogs back; the scripted answers must all have
    // been used.
    void closeScreen()
    {
        delete Rcd52300::frmRelacCodRece;
        const int pending = m_prompter ? m_prompter->pending() : 0;
        const QStringList log = m_prompter ? m_prompter->log() : QStringList();
        m_prompter = nullptr;
        setPrompter(nullptr);
        dtmDBGeral().close();
        QVERIFY2(pending == 0, qPrintable(log.join(u'\n')));
    }

    // The server calls since the screen opened, without the participant's own tax list that
    // the main screen reloads by itself whenever its participant list moves.
    QStringList calls()
    {
        QStringList out = m_server->calls();
        out.removeAll(QStringLiteral("GetRelacPartImp"));
        return out;
    }

private:
    std::unique_ptr<TestServer> m_server;
    HookedPrompter *m_prompter = nullptr;
    QString m_error;
};

} // namespace BatchTest
