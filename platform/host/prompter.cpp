#include "host/prompter.h"

#include "host/hostfunctions.h"
#include "host/qtprompter.h"

namespace {
std::unique_ptr<Prompter> &current()
{
    static std::unique_ptr<Prompter> instance;
    return instance;
}
} // namespace

Prompter &prompter()
{
    if (!current())
        current() = std::make_unique<QtPrompter>();
    return *current();
}

void setPrompter(std::unique_ptr<Prompter> replacement)
{
    current() = std::move(replacement);
    installEventBoundary();
}
