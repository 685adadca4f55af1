// The batch registration engine end to end: one revenue code registered on every supplier
// ("_") of a large database, through the real main screen, the real server and the real
// database. One third of the suppliers have no code for the tax, one third another code and
// one third this code, so the run asks, notifies, sends both requests, reloads the
// participant list (then every supplier) and locates the participant it stood on.
//
// It prints the whole run's time and the server's own time for the calls of the run, read
// from the server's "rcd.rpc" log lines; the rest is the client's share (classification,
// list building, packet loading, locate) plus the transfer of the packets between them.

#include "cli_rcd52300.h"
#include "hostframework.h"
#include "hostsettings.h"
#include "scriptedprompter.h"
#include "testserver.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

QTextStream out(stdout);

void exec(QSqlQuery &query)
{
    if (!query.exec())
        throw std::runtime_error(query.lastError().text().toStdString());
}

// Rows go in batches of one multi-row statement with bound values: the quickest road that
// both databases take without their own bulk tools.
void insertRows(QSqlDatabase db, const QString &head, int columns, int count,
                const std::function<QVariantList(int)> &row)
{
    constexpr int batch = 100;
    const QString one = QLatin1Char('(') + QStringList(columns, QStringLiteral("?")).join(u',') + QLatin1Char(')');
    for (int from = 0; from < count; from += batch) {
        const int n = std::min(batch, count - from);
        QSqlQuery query(db);
        query.prepare(head + QStringList(n, one).join(u','));
        for (int i = from; i < from + n; ++i)
            for (const QVariant &value : row(i))
                query.addBindValue(value);
        exec(query);
    }
}

QString supplierCode(int i)
{
    return QString::number(i + 1);
}

void seed(QSqlDatabase db, int suppliers)
{
    if (!db.transaction())
        throw std::runtime_error(db.lastError().text().toStdString());
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO IMPOSTO (CDIMPOSTO, NMIMPOSTO) VALUES ('01', 'IRRF')"));
    exec(query);
    query.prepare(QStringLiteral("INSERT INTO RECEITACONTR (CDIMPOSTO, CDRECEITACONTR, NMRECEITACONTR) VALUES "
                                 "('01', '0561', 'Rendimento do trabalho assalariado'), "
                                 "('01', '0588', 'Rendimento do trabalho sem vínculo empregatício')"));
    exec(query);
    insertRows(db, QStringLiteral("INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, NMRAZSOCFORN, IDTPIJURFORN) VALUES "),
               4, suppliers, [](int i) {
                   return QVariantList{supplierCode(i), QStringLiteral("%1").arg(11222333000100LL + i),
                                       QStringLiteral("Fornecedor %1 Ltda").arg(i + 1, 6, 10, QLatin1Char('0')),
                                       QStringLiteral("J")};
               });
    // Every third supplier without a code, every third on another code, every third on this.
    const int related = suppliers - (suppliers + 2) / 3;
    insertRows(db, QStringLiteral("INSERT INTO RELACCODRECPART (IDTIPO, CDFORNECED, CDIMPOSTO, CDRECEITA) VALUES "),
               4, related, [](int k) {
                   const int i = k / 2 * 3 + 1 + k % 2;
                   return QVariantList{QStringLiteral("F"), supplierCode(i), QStringLiteral("01"),
                                       i % 3 == 1 ? QStringLiteral("0588") : QStringLiteral("0561")};
               });
    if (!db.commit())
        throw std::runtime_error(db.lastError().text().toStdString());
}

struct ServerTime {
    qint64 ms = 0;
    QStringList calls;
};

ServerTime serverTime(const QString &log)
{
    static const QRegularExpression line(QStringLiteral("rcd\\.rpc: \\S+ (\\w+) (\\d+)ms (ok|error)"));
    ServerTime time;
    for (auto it = line.globalMatch(log); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        time.calls << match.captured(1) + u' ' + match.captured(2) + QStringLiteral(" ms");
        time.ms += match.captured(2).toLongLong();
    }
    return time;
}

int countOn(QSqlDatabase db, const QString &receita)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM RELACCODRECPART WHERE IDTIPO = 'F' AND CDIMPOSTO = '01' "
                                 "AND CDRECEITA = ?"));
    query.addBindValue(receita);
    exec(query);
    query.next();
    return query.value(0).toInt();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Batch registration on every supplier, end to end."));
    parser.addHelpOption();
    const QCommandLineOption suppliersOption(QStringLiteral("suppliers"), QStringLiteral("Suppliers in the database."),
                                             QStringLiteral("N"), QStringLiteral("100000"));
    const QCommandLineOption postgresOption(QStringLiteral("postgresql"),
                                            QStringLiteral("Run on the PostgreSQL cluster of RCD_TEST_PG_URL."));
    parser.addOptions({suppliersOption, postgresOption});
    parser.process(app);
    const int suppliers = parser.value(suppliersOption).toInt();
    if (suppliers < 3) {
        std::fprintf(stderr, "bench-batch: --suppliers needs at least 3\n");
        return 2;
    }

    try {
        TestServerOptions options;
        options.backend = parser.isSet(postgresOption) ? TestBackend::PostgreSql : TestBackend::Sqlite;
        TestServer server(options);
        if (!server.start())
            throw std::runtime_error(server.errorString().toStdString());
        QElapsedTimer clock;
        clock.start();
        seed(server.database(), suppliers);
        out << "database: " << (parser.isSet(postgresOption) ? "PostgreSQL" : "SQLite") << ", " << suppliers
            << " suppliers seeded in " << clock.elapsed() << " ms" << Qt::endl;

        HostSettings::instance().setServerUrl(QStringLiteral("http://%1:%2").arg(server.host()).arg(server.port()));
        HostSettings::instance().setDbUrl(server.dbUrl());
        installEventBoundary();
        ScriptedPrompter &prompter = ScriptedPrompter::install();
        Rcd52300::CriaRelacCodRece();
        Rcd52300::TfrmRelacCodRece *screen = Rcd52300::frmRelacCodRece;
        if (!screen || !screen->cdsRelacPorPartic->active())
            throw std::runtime_error("the main screen did not start");
        // Stand on a participant in the middle, so the run has something to find again.
        const QString standOn = supplierCode(suppliers / 2 - suppliers / 2 % 3 + 1);
        screen->cdsRelacPorPartic->locate(QStringLiteral("IDTIPO;CODPART"), {QStringLiteral("F"), standOn});
        prompter.answerConfirm(Answer::Yes);

        const qsizetype logFrom = server.output().size();
        clock.restart();
        const bool done = screen->setRelCodRecLista(QStringLiteral("01"), QStringLiteral("0561"), QStringLiteral("F"),
                                                    QStringLiteral("_"), QStringLiteral("Imposto: 01 IRRF"));
        const qint64 total = clock.elapsed();
        const ServerTime own = serverTime(server.output().mid(logFrom));

        const int registered = countOn(server.database(), QStringLiteral("0561"));
        const QString current = screen->cdsRelacPorPartic->fieldByName(QStringLiteral("CODPART")).asString();
        if (!done || registered != suppliers || current != standOn || prompter.pending() != 0)
            throw std::runtime_error(QStringLiteral("the run went wrong: done %1, %2 of %3 on the code, standing on "
                                                    "%4 instead of %5")
                                         .arg(done)
                                         .arg(registered)
                                         .arg(suppliers)
                                         .arg(current, standOn)
                                         .toStdString());

        const qint64 client = total - own.ms;
        out << "calls of the run (server's own time): " << own.calls.join(QStringLiteral(", ")) << Qt::endl;
        out << "whole run:       " << total << " ms" << Qt::endl;
        out << "server's own:    " << own.ms << " ms" << Qt::endl;
        out << "client's share:  " << client << " ms (classification, lists, packet loading, locate, transfer)"
            << Qt::endl;
        out << "client / server: " << QString::number(own.ms > 0 ? double(client) / double(own.ms) : 0.0, 'f', 2)
            << (client <= own.ms ? "  target met" : "  TARGET MISSED: the client's share exceeds the server's")
            << Qt::endl;
        delete screen;
        return client <= own.ms ? 0 : 1;
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "bench-batch: %s\n", failure.what());
        return 1;
    }
}
