#include "host/recordhistory.h"

namespace {

QString operationText(HistoryEntry::Operation operation)
{
    switch (operation) {
    case HistoryEntry::Operation::Insert:
        return QStringLiteral("Inclusão");
    case HistoryEntry::Operation::Update:
        return QStringLiteral("Alteração");
    case HistoryEntry::Operation::Delete:
        return QStringLiteral("Exclusão");
    }
    return {};
}

QString orNone(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("—") : value;
}

} // namespace

QStringList historyColumns()
{
    return {QStringLiteral("Quando"), QStringLiteral("Quem"), QStringLiteral("Registro"), QStringLiteral("Operação"),
            QStringLiteral("Código da Receita"), QStringLiteral("Origem")};
}

QStringList historyCells(const HistoryEntry &entry)
{
    const QString when = entry.when.isValid() ? entry.when.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
                                              : QString();
    const QString who = entry.whoLocal ? QStringLiteral("%1 (estação)").arg(entry.who) : entry.who;
    return {when,
            who,
            entry.record,
            operationText(entry.operation),
            QStringLiteral("%1 → %2").arg(orNone(entry.before), orNone(entry.after)),
            entry.origin};
}

QString noHistoryText()
{
    return QStringLiteral("Nenhuma alteração registrada.");
}

QString olderHistoryCaption()
{
    return QStringLiteral("&Anteriores");
}
