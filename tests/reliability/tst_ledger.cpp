// The load driver's verdict is only as good as these checks: each must pass every history a
// correct server can produce and flag the ones a lost, doubled or phantom write leaves.
#include "ledger.h"

#include <QTest>

namespace {

KeyState state(const QString &text)
{
    return text.isEmpty() ? KeyState() : KeyState(text);
}

// An empty text gives an empty map: absence is a missing key, not a key with an empty code.
StateMap single(const QString &text)
{
    StateMap map;
    if (!text.isEmpty())
        map.insert(QStringLiteral("k"), text);
    return map;
}

} // namespace

// Each data row describes the life of one key, "k": its code at the start, the writes the server
// accepted and its code at the end. The test replays the writes into a ledger and asks only
// whether verify() reports any problem, so the wording of the problems is free to change.
class TestLedger : public QObject {
    Q_OBJECT
private slots:
    void transitions_data();
    void transitions();
    void batch_data();
    void batch();
    void exactNamesEveryDifferentKey();
};

// Transitions are "FROM>TO" separated by blanks; "-" is absent.
void TestLedger::transitions_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("accepted");
    QTest::addColumn<QString>("final");
    QTest::addColumn<bool>("consistent");

    QTest::newRow("untouched") << "A" << "" << "A" << true;
    QTest::newRow("changed without a write") << "A" << "" << "B" << false;
    QTest::newRow("appeared without a write") << "" << "" << "A" << false;
    // Each step starts where the previous one ended: A to B, B to absent, absent to C.
    QTest::newRow("chain through absent") << "A" << "A>B B>- ->C" << "C" << true;
    // The same three steps recorded in another order, so the verdict may not depend on the order
    // of recording.
    QTest::newRow("chain listed out of order") << "A" << "->C A>B B>-" << "C" << true;
    QTest::newRow("back where it started") << "A" << "A>B B>A" << "A" << true;
    QTest::newRow("rewrite of the same code") << "A" << "A>A" << "A" << true;
    // Both writes claim to have replaced A, but after A>B nothing brings A back for A>C to start
    // from.
    QTest::newRow("lost update") << "A" << "A>B A>C" << "C" << false;
    QTest::newRow("lost write") << "A" << "A>B" << "A" << false;
    QTest::newRow("refused write applied") << "A" << "A>B" << "C" << false;
    // An insert needs an absent key, and no delete between the two makes it absent again.
    QTest::newRow("double insert") << "" << "->A ->B" << "B" << false;
    QTest::newRow("deleted and kept") << "A" << "A>-" << "A" << false;
}

void TestLedger::transitions()
{
    QFETCH(QString, initial);
    QFETCH(QString, accepted);
    QFETCH(QString, final);
    QFETCH(bool, consistent);

    TransitionLedger ledger;
    for (const QString &t : accepted.split(u' ', Qt::SkipEmptyParts)) {
        // "->C" splits into "-" and "C", so the blank is the only separator between transitions.
        const QStringList ends = t.split(u'>');
        ledger.record(QStringLiteral("k"), state(ends[0] == u'-' ? QString() : ends[0]),
                      state(ends[1] == u'-' ? QString() : ends[1]));
    }
    const QStringList problems = ledger.verify({QStringLiteral("k")}, single(initial), single(final));
    QCOMPARE(problems.isEmpty(), consistent);
}

// Writes are "OP CODE SENT ANSWERED" separated by ";", OP "ins" or "upd".
void TestLedger::batch_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("accepted");
    QTest::addColumn<QString>("final");
    QTest::addColumn<bool>("consistent");

    QTest::newRow("untouched") << "" << "" << "" << true;
    QTest::newRow("appeared without a write") << "" << "" << "A" << false;
    QTest::newRow("insert on a free key") << "" << "ins A 0 10" << "A" << true;
    QTest::newRow("insert lost") << "" << "ins A 0 10" << "" << false;
    // An accepted insert skips a key that already has a code, so X staying is no lost write.
    QTest::newRow("insert leaves an existing code") << "X" << "ins A 0 10" << "X" << true;
    QTest::newRow("insert overwrote an existing code") << "X" << "ins A 0 10" << "A" << false;
    QTest::newRow("existing key lost") << "X" << "ins A 0 10" << "" << false;
    // Sent at 0 and 5, answered at 10 and 15: the spans overlap, so either update may have been
    // applied last. This row and the next accept both outcomes.
    QTest::newRow("overlapping updates, first code") << "X" << "upd B 0 10; upd C 5 15" << "B" << true;
    QTest::newRow("overlapping updates, second code") << "X" << "upd B 0 10; upd C 5 15" << "C" << true;
    // The second update was sent at 20, after the first was answered at 10, so their order is
    // certain and only C may remain.
    QTest::newRow("later update wins") << "X" << "upd B 0 10; upd C 20 30" << "C" << true;
    QTest::newRow("earlier update survived a later one") << "X" << "upd B 0 10; upd C 20 30" << "B" << false;
    QTest::newRow("update ignored") << "X" << "upd B 0 10" << "X" << false;
    // B finds the key already taken by A, so with inserts the earlier one wins, the reverse of
    // updates.
    QTest::newRow("first of two sequential inserts wins") << "" << "ins A 0 10; ins B 20 30" << "A" << true;
    QTest::newRow("second sequential insert overwrote") << "" << "ins A 0 10; ins B 20 30" << "B" << false;
    QTest::newRow("overlapping inserts, either wins") << "" << "ins A 0 10; ins B 5 15" << "B" << true;
    QTest::newRow("update after insert") << "" << "ins A 0 10; upd B 20 30" << "B" << true;
    QTest::newRow("insert code after a later update") << "" << "ins A 0 10; upd B 20 30" << "A" << false;
    // An update changes only a key that exists. This one was answered at 10, before the insert
    // went out at 20, so it found nothing to change.
    QTest::newRow("update before any insert does nothing") << "" << "upd B 0 10; ins A 20 30" << "A" << true;
    QTest::newRow("update applied before the key existed") << "" << "upd B 0 10; ins A 20 30" << "B" << false;
    QTest::newRow("code nobody wrote") << "X" << "upd B 0 10" << "Z" << false;
}

void TestLedger::batch()
{
    QFETCH(QString, initial);
    QFETCH(QString, accepted);
    QFETCH(QString, final);
    QFETCH(bool, consistent);

    BatchLedger ledger;
    for (const QString &w : accepted.split(u';', Qt::SkipEmptyParts)) {
        // Splitting at ";" leaves a blank in front of later writes; skipping empty parts keeps the
        // count at four.
        const QStringList p = w.split(u' ', Qt::SkipEmptyParts);
        QCOMPARE(p.size(), 4);
        // Anything other than "ins" is recorded as an update, so a misspelt OP would not fail
        // here.
        ledger.record(p[0] == QLatin1String("ins") ? BatchLedger::Op::Insert : BatchLedger::Op::Update, p[1],
                      p[2].toLongLong(), p[3].toLongLong(), {QStringLiteral("k")});
    }
    const QStringList problems = ledger.verify({QStringLiteral("k")}, single(initial), single(final));
    QCOMPARE(problems.isEmpty(), consistent);
}

// One key for each way to differ: b has another code, c is missing at the end and d was not
// expected. The equal key a must stay unmentioned.
void TestLedger::exactNamesEveryDifferentKey()
{
    const StateMap expected{{"a", "1"}, {"b", "2"}, {"c", "3"}};
    const StateMap final{{"a", "1"}, {"b", "9"}, {"d", "4"}};
    const QStringList problems = compareExact({"a", "b", "c", "d"}, expected, final);
    // Checked first, because a failure returns before the indexing below could run past the end.
    QCOMPARE(problems.size(), 3);
    QVERIFY(problems[0].startsWith(QLatin1String("b:")));
    QVERIFY(problems[1].startsWith(QLatin1String("c:")));
    QVERIFY(problems[2].startsWith(QLatin1String("d:")));
}

QTEST_GUILESS_MAIN(TestLedger)
#include "tst_ledger.moc"
