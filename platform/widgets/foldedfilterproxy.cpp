#include "widgets/foldedfilterproxy.h"

#include "widgets/searchfold.h"

FoldedFilterProxy::FoldedFilterProxy(QObject *parent) : QSortFilterProxyModel(parent) {}

void FoldedFilterProxy::setSourceModel(QAbstractItemModel *source)
{
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    m_folded.clear();
    if (source) {
        const auto forget = [this] { m_folded.clear(); };
        // Connected before the base class's own handling, so the filter reads fresh texts.
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, forget);
        connect(source, &QAbstractItemModel::rowsInserted, this, forget);
        connect(source, &QAbstractItemModel::rowsRemoved, this, forget);
        // A check box ticked changes no text: a list of many rows must not fold them all again.
        connect(source, &QAbstractItemModel::dataChanged, this,
                [forget](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                    if (roles.isEmpty() || roles.contains(Qt::DisplayRole))
                        forget();
                });
    }
    QSortFilterProxyModel::setSourceModel(source);
}

void FoldedFilterProxy::setFilterText(const QString &text)
{
    const QString folded = foldForSearch(text);
    if (folded == m_filter)
        return;
    m_filter = folded;
    invalidateRowsFilter();
}

const QString &FoldedFilterProxy::foldedRow(int sourceRow) const
{
    const QAbstractItemModel *source = sourceModel();
    if (m_folded.size() != source->rowCount()) {
        m_folded.clear();
        m_folded.reserve(source->rowCount());
        for (int r = 0; r < source->rowCount(); ++r) {
            QString row;
            // A separator no folded text holds, so a match never spans two columns.
            for (int c = 0; c < source->columnCount(); ++c)
                row += foldForSearch(source->index(r, c).data().toString()) + u'\n';
            m_folded.append(row);
        }
    }
    return m_folded[sourceRow];
}

bool FoldedFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_filter.isEmpty() || sourceParent.isValid())
        return true;
    return foldedRow(sourceRow).contains(m_filter);
}
