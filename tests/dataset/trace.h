/*
 * Collects what a ClientDataSet does into one list of names, in order of occurrence. The
 * constructor assigns its own handlers to the before and after events and connects lambdas to the
 * signals, and both end in add(). take() hands the list over and empties it, so a test calls it
 * once to drop its setup and again for the part it checks. refuseIn() makes one event throw, to
 * test refusals.
 */
#pragma once
// Records, in order, every event and view signal of a data set as short names
// ("beforePost", "state:Browse", "rowRemoved:1"), so tests compare whole sequences.

#include "dataset/clientdataset.h"

#include <QObject>
#include <QStringList>
#include <functional>

class Trace {
public:
    // Assigning a handler replaces one set earlier, and the handlers hold this trace's address, so
    // the data set must fire no events once the trace is gone.
    explicit Trace(ClientDataSet &ds) : m_ds(ds)
    {
        hook(ds.beforeInsert, "beforeInsert");
        hook(ds.afterInsert, "afterInsert");
        hook(ds.beforeEdit, "beforeEdit");
        hook(ds.afterEdit, "afterEdit");
        hook(ds.beforePost, "beforePost");
        hook(ds.afterPost, "afterPost");
        hook(ds.beforeCancel, "beforeCancel");
        hook(ds.afterCancel, "afterCancel");
        hook(ds.beforeDelete, "beforeDelete");
        hook(ds.afterDelete, "afterDelete");
        hook(ds.beforeScroll, "beforeScroll");
        hook(ds.afterScroll, "afterScroll");
        QObject::connect(&ds, &ClientDataSet::stateChanged, &m_context, [this] { add(QStringLiteral("state:") + stateName(m_ds.state())); });
        QObject::connect(&ds, &ClientDataSet::fieldChanged, &m_context, [this](Field *f) { add(QStringLiteral("field:") + f->fieldName()); });
        QObject::connect(&ds, &ClientDataSet::rowsReset, &m_context, [this] { add(QStringLiteral("reset")); });
        QObject::connect(&ds, &ClientDataSet::rowInserted, &m_context, [this](int r) { add(QStringLiteral("rowInserted:%1").arg(r)); });
        QObject::connect(&ds, &ClientDataSet::rowRemoved, &m_context, [this](int r) { add(QStringLiteral("rowRemoved:%1").arg(r)); });
        QObject::connect(&ds, &ClientDataSet::rowChanged, &m_context, [this](int r) { add(QStringLiteral("rowChanged:%1").arg(r)); });
        QObject::connect(&ds, &ClientDataSet::currentRowChanged, &m_context, [this](int r) { add(QStringLiteral("current:%1").arg(r)); });
    }

    // Static, so that a state can be named without a trace.
    static QString stateName(DataSetState s)
    {
        switch (s) {
        case DataSetState::Inactive: return QStringLiteral("Inactive");
        case DataSetState::Browse: return QStringLiteral("Browse");
        case DataSetState::Edit: return QStringLiteral("Edit");
        case DataSetState::Insert: return QStringLiteral("Insert");
        }
        return QString();
    }

    // The named event throws instead of recording; the empty name refuses nothing.
    void refuseIn(const QString &event) { m_refused = event; }

    QStringList take() { return std::exchange(m_names, {}); }

private:
    void hook(ClientDataSet::Event &event, const char *name)
    {
        event = [this, name](ClientDataSet &) {
            // Tested first, so the refusing event leaves no name of its own: an insert refused in
            // beforeScroll records just "beforeInsert".
            if (m_refused == QLatin1String(name))
                throw DataSetError(QStringLiteral("refused by %1").arg(QLatin1String(name)));
            add(QLatin1String(name));
        };
    }
    void add(const QString &name) { m_names.append(name); }

    ClientDataSet &m_ds;
    QObject m_context; // ends the connections with the trace
    QStringList m_names;
    QString m_refused;
};
