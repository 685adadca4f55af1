// A data source forwards the state and data changes of the data set it carries at the
// moment, and nothing of one it no longer carries.

#include "dataset/datasource.h"

#include <QTest>
#include <memory>

namespace {

std::unique_ptr<ClientDataSet> taxes()
{
    auto ds = std::make_unique<ClientDataSet>();
    DataPacket p;
    p.fields = {{QStringLiteral("CDIMPOSTO"), FieldType::String, 2}, {QStringLiteral("CDRECEITA"), FieldType::String, 4}};
    p.rows = {{QStringLiteral("01"), QStringLiteral("1708")}, {QStringLiteral("02"), QStringLiteral("5979")}};
    ds->loadPacket(p);
    return ds;
}

class SourceTrace {
public:
    explicit SourceTrace(DataSource &source)
    {
        QObject::connect(&source, &DataSource::stateChanged, &m_context, [this] { m_names << QStringLiteral("state"); });
        QObject::connect(&source, &DataSource::dataSetChanged, &m_context, [this] { m_names << QStringLiteral("dataSet"); });
        QObject::connect(&source, &DataSource::dataChanged, &m_context, [this](Field *f) {
            m_names << QStringLiteral("data:") + (f ? f->fieldName() : QStringLiteral("*"));
        });
    }
    QStringList take() { return std::exchange(m_names, {}); }

private:
    QObject m_context;
    QStringList m_names;
};

} // namespace

class TestDataSource : public QObject {
    Q_OBJECT
private slots:
    void forwards_data();
    void forwards();
    void repointing();
    void survivesItsDataSet();
};

void TestDataSource::forwards_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("load while browsing is one state change") << QStringList{} << "load" << QStringList{"data:*", "state"};
    QTest::newRow("load while editing is one state change") << QStringList{"edit"} << "load" << QStringList{"data:*", "state"};
    QTest::newRow("edit") << QStringList{} << "edit" << QStringList{"state"};
    QTest::newRow("a field written") << QStringList{"edit"} << "write" << QStringList{"data:CDRECEITA"};
    QTest::newRow("post") << QStringList{"edit", "write"} << "post" << QStringList{"data:*", "state"};
    QTest::newRow("cancel an edit") << QStringList{"edit", "write"} << "cancel" << QStringList{"data:*", "state"};
    QTest::newRow("insert") << QStringList{} << "insert" << QStringList{"data:*", "state"};
    QTest::newRow("cancel an insert") << QStringList{"insert"} << "cancel" << QStringList{"data:*", "state"};
    QTest::newRow("move") << QStringList{} << "next" << QStringList{"data:*"};
    QTest::newRow("move that cannot move") << QStringList{} << "prior" << QStringList{};
    QTest::newRow("delete") << QStringList{} << "delete" << QStringList{"data:*"};
    QTest::newRow("close") << QStringList{} << "close" << QStringList{"data:*", "state"};
}

void TestDataSource::forwards()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, operation);
    QFETCH(QStringList, expected);

    auto ds = taxes();
    DataSource source(nullptr, ds.get());
    SourceTrace trace(source);
    const QHash<QString, std::function<void()>> ops{
        {"load", [&] { ds->loadPacket(ds->toPacket()); }},
        {"edit", [&] { ds->edit(); }},
        {"write", [&] { ds->fieldByName(QStringLiteral("CDRECEITA")).setValue(QStringLiteral("9999")); }},
        {"post", [&] { ds->post(); }},
        {"cancel", [&] { ds->cancel(); }},
        {"insert", [&] { ds->insert(); }},
        {"next", [&] { ds->next(); }},
        {"prior", [&] { ds->prior(); }},
        {"delete", [&] { ds->deleteRecord(); }},
        {"close", [&] { ds->close(); }},
    };
    for (const QString &step : setup)
        ops[step]();
    trace.take();
    ops[operation]();
    QCOMPARE(trace.take(), expected);
    QCOMPARE(source.state(), ds->state());
}

void TestDataSource::repointing()
{
    auto first = taxes();
    auto second = taxes();
    second->edit();
    DataSource source;
    QCOMPARE(source.state(), DataSetState::Inactive);
    SourceTrace trace(source);

    source.setDataSet(first.get());
    QCOMPARE(trace.take(), (QStringList{"dataSet", "state"}));
    source.setDataSet(second.get());
    QCOMPARE(trace.take(), (QStringList{"dataSet", "state"}));
    QCOMPARE(source.state(), DataSetState::Edit);
    source.setDataSet(second.get());
    QVERIFY(trace.take().isEmpty());

    // The one it no longer carries is not heard of any more.
    first->edit();
    first->next();
    QVERIFY(trace.take().isEmpty());
    second->post();
    QCOMPARE(trace.take(), (QStringList{"data:*", "state"}));

    source.setDataSet(nullptr);
    QCOMPARE(trace.take(), (QStringList{"dataSet", "state"}));
    QCOMPARE(source.state(), DataSetState::Inactive);
}

void TestDataSource::survivesItsDataSet()
{
    auto ds = taxes();
    DataSource source(nullptr, ds.get());
    SourceTrace trace(source);
    // Destroyed mostly while its screen is torn down: no signal may reach half-gone listeners.
    ds.reset();
    QVERIFY(trace.take().isEmpty());
    QCOMPARE(source.dataSet(), nullptr);
    QCOMPARE(source.state(), DataSetState::Inactive);

    auto next = taxes();
    source.setDataSet(next.get());
    next->edit();
    QCOMPARE(trace.take(), (QStringList{"dataSet", "state", "state"}));
}

QTEST_GUILESS_MAIN(TestDataSource)
#include "tst_datasource.moc"
