#pragma once
// A table model over a client data set: one row per row the data set shows (a row being
// inserted included), one column per bound field name. Values are shown as text; the model
// never writes: editing goes through the fields, whose changes come back as data changes.
// The vertical header (the grid's indicator column) marks each row that holds a change not
// yet sent to the server (ClientDataSet::viewRowPending) with PendingMark.

#include "clientdataset.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString fieldName;
        QString title; // empty: the field's display label
    };

    explicit DataSetModel(QObject *parent = nullptr);

    static const QString PendingMark;

    void setDataSet(ClientDataSet *dataSet);
    ClientDataSet *dataSet() const { return m_dataSet; }

    void setColumns(const QVector<Column> &columns);
    void setTitle(int column, const QString &title);
    QString title(int column) const;
    Field *field(int column) const; // null when the data set has no such field

    // How a value is shown in a cell and offered to an editor.
    static QString displayText(const QVariant &value);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void reset();
    void rowInserted(int viewRow);
    void rowRemoved(int viewRow);
    void rowChanged(int viewRow);
    void fieldChanged(Field *field);
    void markersChanged(int first, int last);

    QPointer<ClientDataSet> m_dataSet;
    QVector<Column> m_columns;
    int m_rowCount = 0; // what views were last told, so begin/end pairs stay consistent
};
