#include "gridconfirm.h"

#include "prompter.h"

bool confirmRecordDeletion()
{
    return prompter().confirm(QStringLiteral("Confirma exclusão do registro?")) == Answer::Yes;
}
