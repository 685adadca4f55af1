/*
 * Finds a text by its key, first in the lines given to setLines(), then in the host's own table,
 * and falls back to the key. Each lookup scans the lines in order, so no index has to be kept in
 * step.
 */
#include "host/messages.h"

#include <QHash>

namespace {

// Texts the host gives for keys that a screen's own tables do not carry.
const QHash<QString, QString> &hostTexts()
{
    static const QHash<QString, QString> texts = {
        {QStringLiteral("Atual_Server"), QStringLiteral("Atualizando servidor...")},
        {QStringLiteral("Código"), QStringLiteral("Código")},
        {QStringLiteral("msgOK"), QStringLiteral("OK")},
        {QStringLiteral("msgSim"), QStringLiteral("Sim")},
        {QStringLiteral("msgNao"), QStringLiteral("Não")},
        {QStringLiteral("Aguarde"), QStringLiteral("Aguarde...")},
    };
    return texts;
}

} // namespace

TMessages::TMessages(QObject *parent) : QObject(parent) {}

void TMessages::setLines(const QStringList &lines) { m_lines = lines; }

std::optional<QString> TMessages::stored(const QString &key) const
{
    for (const QString &line : m_lines) {
        const qsizetype bar = line.indexOf(u'|');
        // The whole key must match, case included, and lines without a bar are skipped. "k|a|b"
        // gives "a|b", and "k|" gives an empty text that still counts as stored.
        if (bar >= 0 && QStringView(line).left(bar) == key) {
            QString text = line.mid(bar + 1);
            return text.replace(QLatin1String("\\r\\n"), QLatin1String("\r\n"));
        }
    }
    return std::nullopt;
}

bool TMessages::contains(const QString &key) const { return stored(key).has_value(); }

QString TMessages::Msg(const QString &key) const
{
    return stored(key).value_or(hostTexts().value(key, key));
}
