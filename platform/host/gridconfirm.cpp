#include "gridconfirm.h"

#include "dbgrid.h"
#include "prompter.h"

#include <QVariant>

void askDeletesThroughPrompter(QWidget *root)
{
    static const char *marker = "rcdDeleteThroughPrompter";
    for (DBGrid *grid : root->findChildren<DBGrid *>()) {
        if (grid->property(marker).toBool())
            continue;
        grid->setProperty(marker, true);
        grid->onConfirmDelete = [] { return prompter().confirm(QStringLiteral("Confirma exclusão do registro?")) == Answer::Yes; };
    }
}
