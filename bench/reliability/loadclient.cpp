/*
 * Plays one user of the server: until a deadline it throws dice for a read or one of four kinds of
 * write and sorts each answer with judge. A write is planned from a fresh read, so it can lose a
 * race with another client in between. Accepted writes go into the ledgers shared by the clients
 * or, for customers that belong to this client, into m_stats.owned. Refused writes, and those sent
 * invalid on purpose, must stay out of these records, or a later check against the database would
 * report differences that are not there.
 */
#include "loadclient.h"

#include "clock.h"
#include "storedstate.h"

#include <QJsonObject>

namespace {

// Limits the texts kept per client; failureCount goes on counting beyond it.
constexpr int maxKeptFailures = 5;

// These texts are the keys of m_stats.outcomes. The first two are expected results, the other two
// come with a failure.
const QString outcomeConflict = QStringLiteral("concurrent change");
const QString outcomeInvalid = QStringLiteral("invalid on purpose");
const QString outcomeBusy = QStringLiteral("database busy");
const QString outcomeOther = QStringLiteral("other refusal");

// The server's word for a change that lost a race: the stored row is no longer the one the
// client read, or another client's insert took the key first.
bool isConflict(const QString &error)
{
    // Tied to the wording of the server's messages: if that changes, judge counts a lost race as
    // "other refusal" and reports a failure.
    return error.contains(QLatin1String("Recarregue"), Qt::CaseInsensitive)
        || error == QStringLiteral("Imposto já possui relacionamento cadastrado.");
}

bool isBusy(const QString &error)
{
    return error.contains(QLatin1String("ocupado"), Qt::CaseInsensitive);
}

QString text(const QVariant &value)
{
    return value.isValid() ? value.toString() : QString();
}

QString typeDescription(const QString &type)
{
    // Any letter but F and C falls through to the last text.
    return type == u"F" ? QStringLiteral("Forncedor") : type == u"C" ? QStringLiteral("Cliente") : QStringLiteral("Filial");
}

// Separators stand at both ends too: the codes 10 and 20 give _10_20_. An empty list gives an
// empty string, not two underscores.
QString listOf(const QStringList &codes)
{
    return codes.isEmpty() ? QString() : u'_' + codes.join(u'_') + u'_';
}

// A row in the packet's field order from values by field name; fields not named are null.
PacketRow rowFor(const QVector<PacketField> &fields, const QHash<QString, QVariant> &values)
{
    // The fields lead: a name in values that the packet does not have is dropped without notice.
    PacketRow row;
    for (const PacketField &f : fields)
        row << values.value(f.name);
    return row;
}

// The tax rows of one participant as GetRelacPartImp gave them, by tax.
struct TaxRows {
    QVector<PacketField> fields;
    QHash<QString, PacketRow> byTax;
    int taxColumn = -1, codeColumn = -1;

    static TaxRows from(const DataPacket &packet)
    {
        // If a tax came twice, the later row would replace the earlier one in byTax.
        TaxRows rows{packet.fields, {}, packet.indexOf(QStringLiteral("CDIMPOSTO")), packet.indexOf(QStringLiteral("CDRECEITA"))};
        for (const PacketRow &row : packet.rows)
            rows.byTax.insert(text(row.value(rows.taxColumn)), row);
        return rows;
    }
    // A tax without a row gives an empty string, just like a row with an empty code; callers ask
    // byTax.contains first where the difference matters.
    QString code(const QString &tax) const { return text(byTax.value(tax).value(codeColumn)); }
};

// A change for the packet together with its ledger entry, so that both can be built in one place
// and the entry recorded once the server has accepted. An insert leaves from absent, a delete
// leaves to absent.
struct PlannedChange {
    Change change;
    QString key;
    KeyState from, to;
};

QJsonObject packetOf(const QVector<PacketField> &fields, const std::vector<PlannedChange> &planned)
{
    ChangePacket packet;
    packet.fields = fields;
    for (const PlannedChange &p : planned)
        packet.changes.push_back(p.change);
    return Packet::toJson(packet);
}

} // namespace

// The outcomes that judge counts without reporting a failure.
const QStringList &LoadClient::designedOutcomes()
{
    static const QStringList designed{outcomeConflict, outcomeInvalid};
    return designed;
}

// The id must be an index into plan.ownedCustomers. It also sets the seed, so each client has a
// dice sequence of its own that starts the same in every run; the timing between clients still
// varies.
LoadClient::LoadClient(int id, const QUrl &server, const LoadPlan &plan, LoadLedgers &ledgers)
    : m_id(id)
    , m_rpc(server.host(), quint16(server.port()))
    , m_plan(plan)
    , m_ledgers(ledgers)
    , m_random(0x52300u + quint64(id) * 7919u)
{
    // Starts the client's own record from the seeded state, so that the first read in writeOwned
    // already has something to be compared with. Pairs without a code stay out of the map, which
    // means absent.
    for (const QString &customer : plan.ownedCustomers.at(id))
        for (const QString &tax : plan.taxes) {
            const QString key = StoredState::participantKey(QStringLiteral("C"), customer, tax);
            if (const KeyState s = stateOf(plan.initialParticipants, key))
                m_stats.owned.insert(key, *s);
        }
}

void LoadClient::run(qint64 deadlineNs)
{
    // The deadline is looked at between steps only: a step once begun runs to its end, so its
    // accepted writes are still recorded. Out of 100 throws about 30 read, 15 change a default, 20
    // a shared branch, 20 an owned customer and 15 register a batch.
    while (monotonicNs() < deadlineNs) {
        const int dice = pick(100);
        if (dice < 30)
            readSomething();
        else if (dice < 45)
            writeDefault();
        else if (dice < 65)
            writeShared();
        else if (dice < 85)
            writeOwned();
        else
            registerBatch();
    }
}

void LoadClient::fail(const QString &what)
{
    ++m_stats.failureCount;
    if (m_stats.failures.size() < maxKeptFailures)
        m_stats.failures << QStringLiteral("client %1: %2").arg(m_id).arg(what);
}

// The clock is read right before and right after the call, so the server's work lies between the
// two times. BatchLedger relies on that to tell which of two calls surely came first. The latency
// is kept for failed calls as well.
LoadClient::Timed LoadClient::call(const QString &method, const QJsonArray &args)
{
    Timed timed;
    timed.sentNs = monotonicNs();
    timed.reply = m_rpc.call(method, args);
    timed.answeredNs = monotonicNs();
    m_stats.latencyNs[method].push_back(timed.answeredNs - timed.sentNs);
    return timed;
}

// Gives nothing when the call was refused or its packet cannot be decoded. The failure is recorded
// by then, so callers just return. A read has no race to lose, hence Expect::Accept.
std::optional<DataPacket> LoadClient::read(const QString &method, const QJsonArray &args)
{
    const RpcReply reply = call(method, args).reply;
    if (!reply.ok()) {
        judge(reply, Expect::Accept, method);
        return std::nullopt;
    }
    try {
        return reply.packet();
    } catch (const PacketError &error) {
        fail(QStringLiteral("%1 answered a malformed packet: %2").arg(method, error.message()));
        return std::nullopt;
    }
}

// Sorts the outcome of a call; true when the server accepted it.
bool LoadClient::judge(const RpcReply &reply, Expect expect, const QString &what)
{
    // Transport comes first: without status 200 there is no answer of the method to sort. Status 0
    // stands for no answer at all.
    if (reply.status != 200) {
        ++m_stats.outcomes[reply.status == 0 ? QStringLiteral("no answer") : QStringLiteral("HTTP %1").arg(reply.status)];
        fail(QStringLiteral("%1: %2").arg(what, reply.describe()));
        return false;
    }
    if (reply.ok()) {
        // Still returns true, because the server did accept. Callers that send invalid data must
        // therefore test their own flag before they record the write.
        if (expect == Expect::Refuse)
            fail(QStringLiteral("%1 was accepted although it is invalid").arg(what));
        return true;
    }
    // For a write that is invalid on purpose any refusal will do, whatever its text.
    if (expect == Expect::Refuse) {
        ++m_stats.outcomes[outcomeInvalid];
        return false;
    }
    if (expect == Expect::AcceptOrConflict && isConflict(reply.error())) {
        ++m_stats.outcomes[outcomeConflict];
        return false;
    }
    // Busy is counted apart from other refusals but is a failure too, as is a conflict where the
    // caller expected plain acceptance.
    ++m_stats.outcomes[isBusy(reply.error()) ? outcomeBusy : outcomeOther];
    fail(QStringLiteral("%1: refused: %2").arg(what, reply.error()));
    return false;
}

// Draws until the code differs from the current one, so that an update really changes the state.
// With a single code it returns that one, as the loop would not end otherwise. The tax must have
// at least one code.
QString LoadClient::otherCode(const QString &tax, const QString &current)
{
    const QStringList &codes = m_plan.codesByTax[tax];
    for (;;) {
        const QString &code = pickFrom(codes);
        if (code != current || codes.size() == 1)
            return code;
    }
}

// The packets are dropped: these calls add load and latency figures, and read reports a refusal or
// a malformed answer.
void LoadClient::readSomething()
{
    const QString tax = pickFrom(m_plan.taxes);
    switch (pick(7)) {
    case 0:
        read(QStringLiteral("GetRelacPorImp"), {});
        break;
    case 1:
        read(QStringLiteral("GetRelacPorPart"), {typeDescription(QStringLiteral("F")), typeDescription(QStringLiteral("C")),
                                                 typeDescription(QStringLiteral("L"))});
        break;
    case 2:
        read(QStringLiteral("GetRelacPartImp"), {QStringLiteral("L"), pickFrom(m_plan.sharedBranches)});
        break;
    case 3:
        read(QStringLiteral("GetCodImposto"), {QString(), QStringLiteral("P"), QStringLiteral("F"), pickFrom(m_plan.batchSuppliers)});
        break;
    case 4:
        read(QStringLiteral("GetVdCodRece"), {tax, QString()});
        break;
    case 5:
        read(QStringLiteral("GetCodFornecedor"), {pickFrom(m_plan.batchSuppliers), QStringLiteral("Não")});
        break;
    default:
        read(QStringLiteral("GetRelacPartAuto"), {tax, QStringLiteral("L"), QStringLiteral("_")});
        break;
    }
}

// A default changed the way the "Por Imposto" tab does: read them all, change one.
void LoadClient::writeDefault()
{
    const std::optional<DataPacket> current = read(QStringLiteral("GetRelacPorImp"), {});
    if (!current)
        return;
    const int taxAt = current->indexOf(QStringLiteral("CDIMPOSTO")), codeAt = current->indexOf(QStringLiteral("CDRECEITA"));
    const QString tax = pickFrom(m_plan.taxes);
    // Points into current, which must outlive it; stays null when the tax has no default yet, and
    // then the change becomes an insert.
    const PacketRow *stored = nullptr;
    for (const PacketRow &row : current->rows)
        if (text(row.value(taxAt)) == tax)
            stored = &row;

    PlannedChange planned;
    planned.key = StoredState::defaultKey(tax);
    const bool invalid = chance(0.05);
    if (!stored) {
        const QString code = invalid ? LoadPlan::invalidCode() : pickFrom(m_plan.codesByTax[tax]);
        planned.change.op = Change::Op::Insert;
        planned.change.newValues = rowFor(current->fields, {{QStringLiteral("CDIMPOSTO"), tax},
                                                            {QStringLiteral("NMIMPOSTO"), m_plan.taxNames[tax]},
                                                            {QStringLiteral("CDRECEITA"), code}});
        planned.to = code;
    } else if (invalid || chance(0.7)) {
        // An invalid code needs a write that carries a code, so it rules out the delete. With a
        // stored row about 5% are invalid updates, 66.5% valid updates (0.95 x 0.7) and 28.5%
        // deletes.
        planned.from = text(stored->value(codeAt));
        planned.to = invalid ? LoadPlan::invalidCode() : otherCode(tax, *planned.from);
        planned.change.op = Change::Op::Update;
        // The row goes back exactly as it was read: the old values are what lets the server notice
        // that another client has changed it since.
        planned.change.oldValues = *stored;
        planned.change.newValues = *stored;
        planned.change.newValues[codeAt] = *planned.to;
    } else {
        planned.from = text(stored->value(codeAt));
        planned.change.op = Change::Op::Delete;
        planned.change.oldValues = *stored;
    }
    const RpcReply reply = call(QStringLiteral("SetRelacPorImp"), {packetOf(current->fields, {planned})}).reply;
    // judge stands first so that the outcome of an invalid write is counted too. A conflict
    // changed nothing and is not recorded, since an extra transition would upset the ledger's
    // balance.
    if (judge(reply, invalid ? Expect::Refuse : Expect::AcceptOrConflict, QStringLiteral("SetRelacPorImp")) && !invalid)
        m_ledgers.defaults.record(planned.key, planned.from, planned.to);
}

// Tax rows of a participant changed as the lower grid of "Por Participante" does. Shared
// branches race with every other client; owned customers only with themselves.
void LoadClient::writeShared()
{
    const QString branch = pickFrom(m_plan.sharedBranches);
    const std::optional<DataPacket> current = read(QStringLiteral("GetRelacPartImp"), {QStringLiteral("L"), branch});
    if (!current)
        return;
    const TaxRows rows = TaxRows::from(*current);

    // One to three changes in one packet, all kept or none.
    std::vector<PlannedChange> planned;
    // A shuffled copy gives each change in the packet a different tax. Two changes to one tax
    // would both start from the same row, and the second would no longer match.
    QStringList taxes = m_plan.taxes;
    std::shuffle(taxes.begin(), taxes.end(), m_random);
    // Up to three taxes are taken by index, so the plan must have at least that many.
    const int changes = 1 + pick(3);
    for (int i = 0; i < changes; ++i) {
        const QString &tax = taxes[i];
        PlannedChange p;
        p.key = StoredState::participantKey(QStringLiteral("L"), branch, tax);
        if (!rows.byTax.contains(tax)) {
            p.change.op = Change::Op::Insert;
            p.to = pickFrom(m_plan.codesByTax[tax]);
            p.change.newValues = rowFor(rows.fields, {{QStringLiteral("CDIMPOSTO"), tax},
                                                      {QStringLiteral("NMIMPOSTO"), m_plan.taxNames[tax]},
                                                      {QStringLiteral("CDRECEITA"), *p.to},
                                                      {QStringLiteral("IDTIPO"), QStringLiteral("L")},
                                                      {QStringLiteral("CDFILIAL"), branch}});
        } else if (chance(0.7)) {
            p.from = rows.code(tax);
            p.to = otherCode(tax, *p.from);
            p.change.op = Change::Op::Update;
            p.change.oldValues = rows.byTax[tax];
            p.change.newValues = p.change.oldValues;
            p.change.newValues[rows.codeColumn] = *p.to;
        } else {
            p.from = rows.code(tax);
            p.change.op = Change::Op::Delete;
            p.change.oldValues = rows.byTax[tax];
        }
        planned.push_back(p);
    }
    const RpcReply reply = call(QStringLiteral("SetRelacPartImp"), {packetOf(rows.fields, planned)}).reply;
    // One conflict refuses the whole packet, so either every planned transition is recorded or
    // none.
    if (judge(reply, Expect::AcceptOrConflict, QStringLiteral("SetRelacPartImp (shared branch)")))
        for (const PlannedChange &p : planned)
            m_ledgers.shared.record(p.key, p.from, p.to);
}

void LoadClient::writeOwned()
{
    const QString customer = pickFrom(m_plan.ownedCustomers[m_id]);
    const std::optional<DataPacket> current = read(QStringLiteral("GetRelacPartImp"), {QStringLiteral("C"), customer});
    if (!current)
        return;
    const TaxRows rows = TaxRows::from(*current);

    // Nobody else writes this customer: what comes back is what this client last wrote.
    for (const QString &tax : m_plan.taxes) {
        const QString key = StoredState::participantKey(QStringLiteral("C"), customer, tax);
        const KeyState known = stateOf(m_stats.owned, key);
        // Absence is taken from the missing row, not from an empty code, so that it compares equal
        // to a key missing from m_stats.owned.
        const KeyState seen = rows.byTax.contains(tax) ? KeyState(rows.code(tax)) : KeyState();
        if (known != seen)
            fail(QStringLiteral("GetRelacPartImp %1 reads %2 where this client last wrote %3")
                     .arg(key, describe(seen), describe(known)));
    }

    if (!rows.byTax.isEmpty() && chance(0.04)) {
        // The whole participant, as the upper grid deletes it.
        const QStringList fields{QStringLiteral("NMTIPO"), QStringLiteral("IDTIPO"), QStringLiteral("NMRAZSOC"),
                                 QStringLiteral("CDFORNECED"), QStringLiteral("CDCLIENTE"), QStringLiteral("CDFILIAL"),
                                 QStringLiteral("CODPART"), QStringLiteral("IDTPINSJUR"), QStringLiteral("NRINSJUR")};
        // Matched to the field names above by position; both lists must keep the same length and
        // order.
        const int widths[] = {10, 1, 100, 21, 21, 4, 21, 1, 20};
        ChangePacket packet;
        for (int i = 0; i < fields.size(); ++i)
            packet.fields.append({fields[i], FieldType::String, widths[i]});
        Change change;
        change.op = Change::Op::Delete;
        // Four values identify the customer; the other five fields go out as null.
        change.oldValues = rowFor(packet.fields, {{QStringLiteral("NMTIPO"), typeDescription(QStringLiteral("C"))},
                                                  {QStringLiteral("IDTIPO"), QStringLiteral("C")},
                                                  {QStringLiteral("CDCLIENTE"), customer},
                                                  {QStringLiteral("CODPART"), customer}});
        packet.changes.push_back(change);
        // With no rival writer a conflict would be an error here, hence Expect::Accept. After
        // success the customer's taxes are all forgotten; removing a key that was not there does
        // no harm.
        if (judge(call(QStringLiteral("SetRelacPartImp"), {Packet::toJson(packet)}).reply, Expect::Accept,
                  QStringLiteral("SetRelacPartImp (delete customer %1)").arg(customer)))
            for (const QString &tax : m_plan.taxes)
                m_stats.owned.remove(StoredState::participantKey(QStringLiteral("C"), customer, tax));
        // Ends the step in either case, because the rows read above may no longer be what is
        // stored.
        return;
    }

    const QString tax = pickFrom(m_plan.taxes);
    const QString key = StoredState::participantKey(QStringLiteral("C"), customer, tax);
    Change change;
    // Stays absent for a delete, which is how the update of m_stats.owned below tells it from an
    // insert or update.
    KeyState to;
    bool invalid = false;
    if (!rows.byTax.contains(tax)) {
        invalid = chance(0.05);
        to = invalid ? LoadPlan::invalidCode() : pickFrom(m_plan.codesByTax[tax]);
        change.op = Change::Op::Insert;
        change.newValues = rowFor(rows.fields, {{QStringLiteral("CDIMPOSTO"), tax},
                                                {QStringLiteral("NMIMPOSTO"), m_plan.taxNames[tax]},
                                                {QStringLiteral("CDRECEITA"), *to},
                                                {QStringLiteral("IDTIPO"), QStringLiteral("C")},
                                                {QStringLiteral("CDCLIENTE"), customer}});
    } else if (chance(0.1)) {
        // A second row for a tax the customer already has.
        invalid = true;
        change.op = Change::Op::Insert;
        change.newValues = rows.byTax[tax];
        // Apart from the code the copy already has, this makes it like an ordinary insert, where
        // rowFor leaves NRSEQCDRECPART null as well.
        change.newValues[current->indexOf(QStringLiteral("NRSEQCDRECPART"))] = QVariant();
    } else if (chance(0.7)) {
        to = otherCode(tax, rows.code(tax));
        change.op = Change::Op::Update;
        change.oldValues = rows.byTax[tax];
        change.newValues = change.oldValues;
        change.newValues[rows.codeColumn] = *to;
    } else {
        change.op = Change::Op::Delete;
        change.oldValues = rows.byTax[tax];
    }
    ChangePacket packet;
    packet.fields = rows.fields;
    packet.changes.push_back(change);
    if (judge(call(QStringLiteral("SetRelacPartImp"), {Packet::toJson(packet)}).reply, invalid ? Expect::Refuse : Expect::Accept,
              QStringLiteral("SetRelacPartImp (customer %1)").arg(key))
        && !invalid) {
        // Changed after acceptance only, so the next read of this customer is compared with what
        // the server confirmed.
        if (to)
            m_stats.owned.insert(key, *to);
        else
            m_stats.owned.remove(key);
    }
}

// The batch engine's run: classify a list, insert for the new, update the others.
void LoadClient::registerBatch()
{
    const QString tax = pickFrom(m_plan.taxes);
    const QStringList &suppliers = m_plan.batchSuppliers;
    // With 50 suppliers the length runs from 10 to 49, with 300 from 10 to 209. There must be more
    // than 10, or pick would get no range to draw from.
    const int length = 10 + pick(qMin(200, int(suppliers.size()) - 10));
    // The last possible start still leaves room for the full length: 50 suppliers and a length of
    // 49 allow 0 or 1.
    const int start = pick(int(suppliers.size()) - length + 1);
    QStringList listed = suppliers.mid(start, length);
    if (chance(0.2))
        listed << QStringLiteral("ZZ%1").arg(m_id); // an unknown code is left out
    const std::optional<DataPacket> answer = read(QStringLiteral("GetRelacPartAuto"), {tax, QStringLiteral("F"), listOf(listed)});
    if (!answer)
        return;

    const bool invalid = chance(0.05);
    const QString code = invalid ? LoadPlan::invalidCode() : pickFrom(m_plan.codesByTax[tax]);
    const int partAt = answer->indexOf(QStringLiteral("CODPART")), codeAt = answer->indexOf(QStringLiteral("CDRECEITA"));
    QStringList fresh, other;
    // Splits the listed participants by what the server says they hold: no code means insert,
    // another code means update, and those that already hold the chosen code are left out.
    for (const PacketRow &row : answer->rows) {
        const QString current = text(row.value(codeAt)).trimmed();
        if (current.isEmpty())
            fresh << text(row.value(partAt));
        else if (current != code)
            other << text(row.value(partAt));
    }
    if (!chance(0.7))
        other.clear(); // "do not overwrite"
    // The engine inserts only for the participants it found without a code, but an insert
    // must leave alone any listed participant that has one, and that is worth proving.
    if (chance(0.3)) {
        // Now fresh has every participant answered, so one may stand in both lists: the insert
        // should pass it over and the update then change it.
        fresh.clear();
        for (const PacketRow &row : answer->rows)
            fresh << text(row.value(partAt));
    }

    // The insert is sent and answered before the update goes out, so the ledger knows the order of
    // the two.
    const std::pair<QStringList *, BatchLedger::Op> sends[] = {{&fresh, BatchLedger::Op::Insert}, {&other, BatchLedger::Op::Update}};
    for (const auto &[codes, op] : sends) {
        if (codes->isEmpty())
            continue;
        const QString operation = op == BatchLedger::Op::Insert ? QStringLiteral("INS") : QStringLiteral("UPD");
        const Timed sent = call(QStringLiteral("SetRelacPartAuto"), {tax, QStringLiteral("F"), listOf(*codes), operation, code});
        // judge runs before the flag is tested, so invalid calls are counted as well. A failed
        // insert does not keep the update from being sent.
        if (!judge(sent.reply, invalid ? Expect::Refuse : Expect::Accept, QStringLiteral("SetRelacPartAuto %1").arg(operation)) || invalid)
            continue;
        QStringList keys;
        for (const QString &supplier : *codes)
            keys << StoredState::participantKey(QStringLiteral("F"), supplier, tax);
        // The keys include participants that had a code before an insert. That is right for
        // BatchLedger, which takes an insert as having no effect on them and works out from the
        // two times which write can have been last.
        m_ledgers.batch.record(op, code, sent.sentNs, sent.answeredNs, keys);
    }
}
