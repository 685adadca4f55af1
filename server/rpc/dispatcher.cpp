#include "dispatcher.h"

#include "callerror.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <optional>

Q_LOGGING_CATEGORY(lcRpc, "rcd.rpc")

namespace Rpc {

namespace {

QByteArray envelope(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// What the user reads when the database itself refused: each says whether anything was kept.
QString databaseRefusal(const Storage::DatabaseError &error)
{
    switch (error.kind()) {
    case Storage::DatabaseError::Kind::Busy:
        return QStringLiteral("O banco de dados está ocupado por outra operação. Tente novamente em instantes.");
    case Storage::DatabaseError::Kind::Constraint:
        // The methods check every rule first, so only a change made meanwhile by someone
        // else reaches the schema's own rules.
        return QStringLiteral("Os dados foram alterados por outro usuário durante a gravação. Recarregue e tente novamente.");
    case Storage::DatabaseError::Kind::DiskFull:
        return QStringLiteral("Sem espaço em disco no servidor de banco de dados; nada foi gravado.");
    case Storage::DatabaseError::Kind::ReadOnly:
        return QStringLiteral("O banco de dados está somente para leitura; nada foi gravado.");
    default:
        return QString();
    }
}

// The database could not be reached: the service is unavailable rather than the call wrong.
QString unreachableText(const Storage::DatabaseError &error)
{
    if (error.kind() == Storage::DatabaseError::Kind::CommitUnknown)
        return QStringLiteral("A conexão com o banco de dados caiu durante a gravação; não é possível saber se ela foi concluída. "
                              "Recarregue os dados e confira antes de repetir.");
    return QStringLiteral("A conexão com o banco de dados foi perdida; nada foi gravado. Tente novamente em instantes.");
}

bool worthLogging(const Storage::DatabaseError &error)
{
    return error.kind() != Storage::DatabaseError::Kind::Busy && error.kind() != Storage::DatabaseError::Kind::Constraint;
}

} // namespace

QByteArray errorEnvelope(const QString &text)
{
    return envelope({{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}});
}

void Dispatcher::addModule(const ModuleTable &module)
{
    m_modules.insert(module.name(), module);
}

const Method *Dispatcher::find(const QString &module, const QString &method) const
{
    const auto it = m_modules.constFind(module);
    return it == m_modules.constEnd() ? nullptr : it->find(method);
}

Reply Dispatcher::call(Storage::Database &db, const QString &module, const Method &method, const QByteArray &body) const
{
    QElapsedTimer clock;
    clock.start();
    const Reply reply = run(db, method, body);
    qCInfo(lcRpc, "%s %s %lldms %s", qPrintable(module), qPrintable(method.name), clock.elapsed(),
           reply.ok ? "ok" : "error");
    return reply;
}

Reply Dispatcher::run(Storage::Database &db, const Method &method, const QByteArray &body) const
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return {400, false, errorEnvelope(QStringLiteral("Requisição malformada: o corpo deve ser uma lista JSON de argumentos."))};

    try {
        const Arguments arguments = Arguments::read(method.name, method.arguments, document.array());
        std::optional<Answer> answer;
        // The answer is written while its rows are read, inside the transaction; a retried
        // transaction writes it again from the start.
        db.inTransaction(method.access, [&] { answer.emplace(method.handler(db, arguments)); });
        return {200, true, answer->takeEnvelope()};
    } catch (const CallError &refusal) {
        return {200, false, errorEnvelope(refusal.text())};
    } catch (const Storage::DatabaseError &error) {
        if (worthLogging(error))
            qCWarning(lcRpc, "%s failed: %s: %s", qPrintable(method.name), error.what(), qPrintable(error.reason()));
        const QString refusal = databaseRefusal(error);
        if (!refusal.isEmpty())
            return {200, false, errorEnvelope(refusal)};
        if (error.kind() == Storage::DatabaseError::Kind::Connection || error.kind() == Storage::DatabaseError::Kind::CommitUnknown)
            return {503, false, errorEnvelope(unreachableText(error))};
        return {500, false, errorEnvelope(QStringLiteral("Erro interno do servidor."))};
    } catch (const std::exception &fault) {
        qCWarning(lcRpc, "%s failed: %s", qPrintable(method.name), fault.what());
        return {500, false, errorEnvelope(QStringLiteral("Erro interno do servidor."))};
    }
}

} // namespace Rpc
