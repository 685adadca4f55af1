#include "host/recordnavigator.h"

#include "host/hostfunctions.h"

#include <QHBoxLayout>
#include <QToolButton>

RecordNavigator::RecordNavigator(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_first = addButton(QStringLiteral("first"), QStringLiteral("|◀"), QStringLiteral("Primeiro registro"),
                        [](ClientDataSet &d) { d.first(); });
    m_prior = addButton(QStringLiteral("prior"), QStringLiteral("◀"), QStringLiteral("Registro anterior"),
                        [](ClientDataSet &d) { d.prior(); });
    m_next = addButton(QStringLiteral("next"), QStringLiteral("▶"), QStringLiteral("Próximo registro"),
                       [](ClientDataSet &d) { d.next(); });
    m_last = addButton(QStringLiteral("last"), QStringLiteral("▶|"), QStringLiteral("Último registro"),
                       [](ClientDataSet &d) { d.last(); });
}

QToolButton *RecordNavigator::addButton(const QString &name, const QString &text, const QString &tip,
                                        void (*move)(ClientDataSet &))
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    layout()->addWidget(button);
    connect(button, &QToolButton::clicked, this, guarded([this, move] {
                if (m_source && m_source->dataSet() && m_source->dataSet()->active())
                    move(*m_source->dataSet());
            }));
    return button;
}
