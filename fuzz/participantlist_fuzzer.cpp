// The participant list string comes straight from a request. Whatever the parser accepts must
// be "_", each code and a "_" with every code whole, and the codes must reach SQL as the same
// list: what the database unpacks from the bound parameter is what was parsed.
#include "contract/participantkind.h"
#include "rcd52300/participantlist.h"
#include "rpc/callerror.h"
#include "storage/query.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using Rcd52300::ParticipantKind;
using Rcd52300::ParticipantList;

namespace {

[[noreturn]] void fail(const char *what, const QString &text)
{
    std::fprintf(stderr, "participant list \"%s\": %s\n", qPrintable(text), what);
    std::abort();
}

// The codes as SQLite unpacks them from the parameter the server binds.
QStringList unpackedBySqlite(const ParticipantList &list)
{
    static const std::unique_ptr<Storage::Database> db = [] {
        auto d = std::make_unique<Storage::Database>(DatabaseUrl::parse(QStringLiteral("sqlite::memory:")));
        d->open();
        return d;
    }();
    Storage::Query query(*db, ParticipantList::codesSubquery());
    query.bind(list.codesParameter());
    try {
        query.exec();
    } catch (const Storage::DatabaseError &) {
        fail("SQLite refused the bound codes", list.codesParameter());
    }
    QStringList codes;
    while (query.next())
        codes << query.value(0).toString();
    return codes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const ParticipantKind &kind = *ParticipantKind::all().at(data[0] % 3);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    ParticipantList list;
    try {
        list = ParticipantList::parse(text, kind);
    } catch (const Rpc::CallError &) {
        return 0;
    }
    if (text.isEmpty() != list.isEmpty() || (text == QLatin1String("_")) != list.isEveryone())
        fail("empty or everyone misread", text);
    if (list.isEmpty() || list.isEveryone())
        return 0;

    const QJsonDocument bound = QJsonDocument::fromJson(list.codesParameter().toUtf8());
    QStringList codes;
    for (const QJsonValue &code : bound.array()) {
        if (!code.isString())
            fail("a bound code is not a text", text);
        codes << code.toString();
    }
    for (const QString &code : codes) {
        if (code.trimmed().isEmpty() || code.contains(QLatin1Char('_')) || code.size() > kind.codeWidth)
            fail("accepted a code that is blank, split or too long", text);
    }
    if (QLatin1Char('_') + codes.join(QLatin1Char('_')) + QLatin1Char('_') != text)
        fail("the codes do not make up the list", text);
    if (unpackedBySqlite(list) != codes)
        fail("SQLite unpacks other codes than were parsed", text);
    return 0;
}
