#include "host/busyscope.h"

#include "host/hostfunctions.h"

BusyScope::BusyScope(QWidget *window, int kind, const QString &caption) : m_window(window), m_kind(kind)
{
    ActiveShowAvi(window, kind, caption);
}

BusyScope::~BusyScope()
{
    hide();
}

void BusyScope::show(const QString &caption)
{
    ActiveShowAvi(m_window, m_kind, caption);
    m_shown = true;
}

void BusyScope::hide()
{
    if (!m_shown)
        return;
    m_shown = false;
    DeactiveShowAvi();
}
