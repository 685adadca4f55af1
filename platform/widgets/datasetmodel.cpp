#include "datasetmodel.h"

#include <QDateTime>

const QString DataSetModel::PendingMark = QStringLiteral("*");

DataSetModel::DataSetModel(QObject *parent) : QAbstractTableModel(parent) {}

void DataSetModel::setDataSet(ClientDataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    beginResetModel();
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    if (dataSet) {
        connect(dataSet, &ClientDataSet::rowsReset, this, &DataSetModel::reset);
        connect(dataSet, &ClientDataSet::rowInserted, this, &DataSetModel::rowInserted);
        connect(dataSet, &ClientDataSet::rowRemoved, this, &DataSetModel::rowRemoved);
        connect(dataSet, &ClientDataSet::rowChanged, this, &DataSetModel::rowChanged);
        connect(dataSet, &ClientDataSet::fieldChanged, this, &DataSetModel::fieldChanged);
        connect(dataSet, &ClientDataSet::changesMerged, this, [this] { markersChanged(0, m_rowCount - 1); });
        connect(dataSet, &QObject::destroyed, this, &DataSetModel::reset);
    }
    m_rowCount = dataSet ? dataSet->viewRowCount() : 0;
    endResetModel();
}

void DataSetModel::setColumns(const QVector<Column> &columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void DataSetModel::setTitle(int column, const QString &title)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].title = title;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

QString DataSetModel::title(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return {};
    const Column &c = m_columns[column];
    if (!c.title.isEmpty())
        return c.title;
    const Field *f = field(column);
    return f ? f->displayLabel() : c.fieldName;
}

Field *DataSetModel::field(int column) const
{
    if (!m_dataSet || column < 0 || column >= m_columns.size())
        return nullptr;
    return m_dataSet->findField(m_columns[column].fieldName);
}

QString DataSetModel::displayText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    return value.toString();
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const Field *f = index.isValid() ? field(index.column()) : nullptr;
    if (!f)
        return {};
    // An editor opens on the current row only; it gets the field's own text form, which is
    // what the field takes back.
    if (role == Qt::EditRole && index.row() == m_dataSet->currentViewRow())
        return f->asString();
    // Views may still ask for a row that a removal has just taken away.
    return displayText(m_dataSet->viewValue(index.row(), f->index()));
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return title(section);
    if (orientation == Qt::Vertical && (role == Qt::DisplayRole || role == Qt::ToolTipRole)) {
        if (!m_dataSet || !m_dataSet->viewRowPending(section))
            return QString();
        return role == Qt::DisplayRole ? PendingMark : QStringLiteral("Alteração ainda não enviada ao servidor");
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Whether a cell may really be edited is the view's decision (its columns and options).
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// The data set has already changed when it signals, so each begin is followed at once by
// its end: views only learn what moved.
void DataSetModel::reset()
{
    beginResetModel();
    m_rowCount = m_dataSet ? m_dataSet->viewRowCount() : 0;
    endResetModel();
}

void DataSetModel::rowInserted(int viewRow)
{
    beginInsertRows({}, viewRow, viewRow);
    ++m_rowCount;
    endInsertRows();
}

void DataSetModel::rowRemoved(int viewRow)
{
    beginRemoveRows({}, viewRow, viewRow);
    --m_rowCount;
    endRemoveRows();
}

void DataSetModel::rowChanged(int viewRow)
{
    if (!m_columns.isEmpty())
        Q_EMIT dataChanged(index(viewRow, 0), index(viewRow, int(m_columns.size()) - 1));
    markersChanged(viewRow, viewRow);
}

void DataSetModel::fieldChanged(Field *changed)
{
    const int row = m_dataSet ? m_dataSet->currentViewRow() : -1;
    if (row < 0 || m_columns.isEmpty())
        return;
    markersChanged(row, row);
    if (!changed) {
        rowChanged(row);
        return;
    }
    // One signal per cell, so that an editor open on that cell shows the new value.
    for (int c = 0; c < m_columns.size(); ++c) {
        if (field(c) == changed)
            Q_EMIT dataChanged(index(row, c), index(row, c));
    }
}

void DataSetModel::markersChanged(int first, int last)
{
    if (first <= last)
        Q_EMIT headerDataChanged(Qt::Vertical, first, last);
}
