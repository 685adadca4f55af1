/*
 * Adds a heading, two marking buttons and a counter around the base dialog's table, while the
 * marks themselves live in the rows model. The constructor checks the rows named by the selection;
 * the buttons and the Space key change marks through the model, whose dataChanged signal refreshes
 * the counter. chosenKeys() reads the result back from the model.
 */
#include "host/listdialog.h"

#include "host/participantliststring.h"
#include "host/rowsmodel.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableView>

ListDialog::ListDialog(const ClientDataSet &dataSet, const QString &keyField, const QString &title,
                       const QString &selection, QWidget *parent)
    : RowPickerDialog(dataSet, true, title, parent), m_keyField(keyField)
{
    setObjectName(QStringLiteral("ListDialog"));
    auto *heading = new QLabel(title);
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    m_layout->insertWidget(0, heading);

    auto *marks = new QHBoxLayout;
    auto *all = new QPushButton(QStringLiteral("Marcar todos"));
    auto *none = new QPushButton(QStringLiteral("Desmarcar todos"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // the focused one.
    all->setAutoDefault(false);
    none->setAutoDefault(false);
    m_count = new QLabel;
    marks->addWidget(all);
    marks->addWidget(none);
    marks->addSpacing(12);
    marks->addWidget(m_count);
    marks->addStretch(1);
    // Inserted at the button box's current index, which puts the marks directly above it.
    m_layout->insertLayout(m_layout->indexOf(m_buttons), marks);
    connect(all, &QPushButton::clicked, this, [this] { checkShown(true); });
    connect(none, &QPushButton::clicked, this, [this] { checkShown(false); });
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(rows(), &QAbstractItemModel::dataChanged, this, &ListDialog::countChecked);

    const QStringList keys = participantCodes(selection);
    const QSet<QString> chosen(keys.begin(), keys.end());
    // Keys are compared as exact text. A code that matches no row is dropped, so chosenKeys() will
    // not return it.
    for (int r = 0; r < rows()->rowCount(); ++r)
        rows()->setChecked(r, chosen.contains(rows()->text(r, keyField)));
    if (rows()->rowCount() > 0)
        makeCurrent(0);
    view()->installEventFilter(this);
    // Needed for an empty data set, where no mark is set and the label would stay blank instead of
    // showing "0 de 0 marcado(s)".
    countChecked();
}

void ListDialog::countChecked()
{
    int checked = 0;
    for (int r = 0; r < rows()->rowCount(); ++r)
        checked += rows()->checked(r) ? 1 : 0;
    m_count->setText(QStringLiteral("%1 de %2 marcado(s)").arg(checked).arg(rows()->rowCount()));
}

QStringList ListDialog::chosenKeys() const
{
    QStringList keys;
    // Goes over the model's rows, not shownRows(), so a row marked and then filtered out is still
    // chosen.
    for (int r = 0; r < rows()->rowCount(); ++r)
        if (rows()->checked(r))
            keys.append(rows()->text(r, m_keyField));
    return keys;
}

void ListDialog::checkShown(bool checked)
{
    for (int r : shownRows())
        rows()->setChecked(r, checked);
}

bool ListDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Space toggles the current row whatever its column.
    if (watched == view() && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space
        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        const int row = currentRow();
        if (row >= 0)
            rows()->setChecked(row, !rows()->checked(row));
        // Consumed even without a current row, so the view does not handle the same key press as
        // well.
        return true;
    }
    return RowPickerDialog::eventFilter(watched, event);
}
