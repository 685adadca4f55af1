#pragma once
// A filter over the rows of a table model that keeps the rows where any column's text
// contains the filter, compared in their folded form (searchfold.h). The folded texts of the
// rows are kept until the source changes, so that each key typed into a filter over a long
// list only compares.

#include <QSortFilterProxyModel>
#include <QStringList>

class FoldedFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit FoldedFilterProxy(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *source) override;
    // Blanks or punctuation only: every row shows.
    void setFilterText(const QString &text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    const QString &foldedRow(int sourceRow) const;

    QString m_filter;
    mutable QStringList m_folded; // per source row; empty until first asked for
};
