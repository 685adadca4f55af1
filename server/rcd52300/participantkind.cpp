#include "participantkind.h"

#include "payloadfields.h"

namespace Rcd52300 {

using PayloadFields::text;

const ParticipantKind &ParticipantKind::supplier()
{
    static const ParticipantKind kind{
        QStringLiteral("F"), QStringLiteral("FORNECEDOR"), QStringLiteral("CDFORNECED"), 21,
        QStringLiteral("NMRAZSOCFORN"), QStringLiteral("NRINSJURFORN"), QStringLiteral("IDTPIJURFORN"),
        {text("CDFORNECED", 21), text("NRINSJURFORN", 20), text("NMRAZSOCFORN", 100), text("IDTPIJURFORN", 1),
         text("CADASTRO", 3)},
        QStringLiteral("NMRAZSOCFORN, CDFORNECED")};
    return kind;
}

const ParticipantKind &ParticipantKind::customer()
{
    static const ParticipantKind kind{
        QStringLiteral("C"), QStringLiteral("CLIENTE"), QStringLiteral("CDCLIENTE"), 21,
        QStringLiteral("NMRAZSOCCLIE"), QStringLiteral("NRINSJURCLIE"), QStringLiteral("IDTPIJURCLIE"),
        {text("NRINSJURCLIE", 20), text("IDTPIJURCLIE", 1), text("NMFANTCLIE", 50), text("NMRAZSOCCLIE", 100),
         text("CDCLIENTE", 21), text("CADASTRO", 3)},
        QStringLiteral("CDCLIENTE")};
    return kind;
}

const ParticipantKind &ParticipantKind::branch()
{
    static const ParticipantKind kind{
        QStringLiteral("L"), QStringLiteral("FILIAL"), QStringLiteral("CDFILIAL"), 4,
        QStringLiteral("NMRAZSOCFILI"), QStringLiteral("NRINSJURFILI"), QStringLiteral("IDTPIJURFILI"),
        {text("CDFILIAL", 4), text("NMFILIAL", 30), text("NMRAZSOCFILI", 100), text("NRINSJURFILI", 20),
         text("IDTPIJURFILI", 1), text("CADASTRO", 3)},
        QStringLiteral("CDFILIAL")};
    return kind;
}

const QVector<const ParticipantKind *> &ParticipantKind::all()
{
    static const QVector<const ParticipantKind *> kinds{&supplier(), &customer(), &branch()};
    return kinds;
}

QStringList ParticipantKind::letters()
{
    QStringList letters;
    for (const ParticipantKind *kind : all())
        letters << kind->letter;
    return letters;
}

const ParticipantKind *ParticipantKind::find(const QString &letter)
{
    for (const ParticipantKind *kind : all()) {
        if (kind->letter == letter)
            return kind;
    }
    return nullptr;
}

} // namespace Rcd52300
