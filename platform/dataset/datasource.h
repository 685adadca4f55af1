#pragma once
// Joins a data set to the controls and screens that show it. The data set can be changed at
// run time; the signals always speak of the one it carries at that moment. A carried data set
// that is destroyed leaves the source empty (no data set, Inactive) without any signal, since
// that mostly happens while its owner is being torn down.

#include "dataset/clientdataset.h"

#include <QObject>
#include <QPointer>

class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr, ClientDataSet *dataSet = nullptr);

    ClientDataSet *dataSet() const { return m_dataSet; }
    void setDataSet(ClientDataSet *dataSet); // emits dataSetChanged, then stateChanged

    // The state of the carried data set; Inactive without one.
    DataSetState state() const;

Q_SIGNALS:
    void stateChanged();              // every state change of the carried data set
    void dataChanged(Field *field);   // a value changed; null when whole rows changed or the
                                      // current row moved
    void dataSetChanged();            // re-pointed at another data set

private:
    void connectDataSet();
    void disconnectDataSet();
    QPointer<ClientDataSet> m_dataSet;
    QMetaObject::Connection m_state, m_data, m_reset, m_rowChanged, m_current, m_destroyed;
};
