#pragma once
// Browse-only navigation of a data source's data set: first, prior, next, last. Moving
// posts or cancels a pending row as the data set's own moves do; a failure goes to the
// event boundary. Enabled or not by its screen (TfrmPadraoGrid: only while browsing).

#include "dataset/datasource.h"

#include <QPointer>
#include <QWidget>

class QToolButton;

class RecordNavigator : public QWidget {
    Q_OBJECT
public:
    explicit RecordNavigator(QWidget *parent = nullptr);

    void setDataSource(DataSource *source) { m_source = source; }
    DataSource *dataSource() const { return m_source; }

    QToolButton *firstButton() const { return m_first; }
    QToolButton *priorButton() const { return m_prior; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *lastButton() const { return m_last; }

private:
    QToolButton *addButton(const QString &name, const QString &text, const QString &tip, void (*move)(ClientDataSet &));
    QPointer<DataSource> m_source;
    QToolButton *m_first, *m_prior, *m_next, *m_last;
};
