#include "dataset/datasource.h"

DataSource::DataSource(QObject *parent, ClientDataSet *dataSet)
    : QObject(parent), m_dataSet(dataSet)
{
    connectDataSet();
}

void DataSource::setDataSet(ClientDataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    disconnectDataSet();
    m_dataSet = dataSet;
    connectDataSet();
    Q_EMIT dataSetChanged();
    Q_EMIT stateChanged();
}

DataSetState DataSource::state() const
{
    return m_dataSet ? m_dataSet->state() : DataSetState::Inactive;
}

void DataSource::connectDataSet()
{
    ClientDataSet *ds = m_dataSet.data();
    if (!ds)
        return;
    const auto wholeRows = [this] { Q_EMIT dataChanged(nullptr); };
    m_state = connect(ds, &ClientDataSet::stateChanged, this, &DataSource::stateChanged);
    m_data = connect(ds, &ClientDataSet::fieldChanged, this, &DataSource::dataChanged);
    m_reset = connect(ds, &ClientDataSet::rowsReset, this, wholeRows);
    m_rowChanged = connect(ds, &ClientDataSet::rowChanged, this, wholeRows);
    m_current = connect(ds, &ClientDataSet::currentRowChanged, this, wholeRows);
    // A data set mostly goes when the screen that owns it is torn down, and listeners may be
    // half destroyed by then: the source just lets it go, without a word.
    m_destroyed = connect(ds, &QObject::destroyed, this, [this] {
        disconnectDataSet();
        m_dataSet = nullptr;
    });
}

void DataSource::disconnectDataSet()
{
    for (QMetaObject::Connection *c : {&m_state, &m_data, &m_reset, &m_rowChanged, &m_current, &m_destroyed})
        disconnect(*c);
}
