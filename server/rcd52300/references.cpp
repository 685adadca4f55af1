/*
 * Checks codes against the database. Each check refuses a blank code before any query, then looks
 * for one matching row and throws CallError if there is none, so a plain return means the code
 * exists.
 */
#include "rcd52300/references.h"

#include "rcd52300/methodmessages.h"
#include "rpc/callerror.h"
#include "rpc/textrules.h"
#include "storage/query.h"

namespace Rcd52300::References {

using Rpc::CallError;
using Rpc::TextRules::isBlank;
using Storage::Query;

namespace {

bool found(Query &query)
{
    // The query must have its values bound already; one row is proof enough, so no further row is
    // read.
    query.exec();
    return query.next();
}

} // namespace

void requireTax(Storage::Database &db, const QString &tax)
{
    if (isBlank(tax))
        throw CallError(Messages::taxRequired());
    Query query(db, QStringLiteral("SELECT 1 FROM IMPOSTO WHERE CDIMPOSTO = ?"));
    if (!found(query.bind(tax)))
        throw CallError(Messages::taxUnknown());
}

void requireRevenueCode(Storage::Database &db, const QString &tax, const QString &revenueCode)
{
    if (isBlank(revenueCode))
        throw CallError(Messages::revenueCodeRequired());
    // Tax and code must match in the same row, so a code that exists only under another tax is
    // refused. An unknown tax gives this same message, unless requireTax runs first.
    Query query(db, QStringLiteral("SELECT 1 FROM RECEITACONTR WHERE CDIMPOSTO = ? AND CDRECEITACONTR = ?"));
    if (!found(query.bind(tax).bind(revenueCode)))
        throw CallError(Messages::revenueCodeUnknown());
}

void requireParticipant(Storage::Database &db, const ParticipantKind &kind, const QString &code)
{
    if (isBlank(code))
        throw CallError(Messages::participantRequired());
    // Table and column names cannot be bound as parameters, so they come from the kind; the
    // caller's code is bound.
    Query query(db, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(kind.table, kind.codeField));
    if (!found(query.bind(code)))
        throw CallError(Messages::participantUnknown());
}

} // namespace Rcd52300::References
