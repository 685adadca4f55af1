/*
 * Separates tab changes made by the user from those made by code. The input handlers of the tab
 * bar and of the control pass Qt's own handling to userChange, which holds m_userChanging up
 * meanwhile; the currentChanged handler runs onChange only if it finds that flag set.
 */
#include "widgets/pagecontrol.h"

#include "widgets/eventguard.h"

#include <QKeyEvent>
#include <QTabBar>

// The tab bar through which the user changes pages; what happens inside its input handlers
// is a change by the user.
class PageTabBar : public QTabBar {
public:
    explicit PageTabBar(TCustomPageControl98 &control) : QTabBar(&control), m_control(control) {}

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        m_control.userChange([&] { QTabBar::mousePressEvent(event); });
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_control.userChange([&] { QTabBar::mouseReleaseEvent(event); });
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        m_control.userChange([&] { QTabBar::keyPressEvent(event); });
    }
#if QT_CONFIG(wheelevent)
    void wheelEvent(QWheelEvent *event) override
    {
        m_control.userChange([&] { QTabBar::wheelEvent(event); });
    }
#endif

private:
    TCustomPageControl98 &m_control;
};

TCustomPageControl98::TCustomPageControl98(QWidget *parent) : QTabWidget(parent)
{
    // Qt requires the tab bar to be replaced before the first page is added.
    setTabBar(new PageTabBar(*this));
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
    connect(this, &QTabWidget::currentChanged, this, [this] {
        if (m_userChanging && onChange)
            EventGuard::run(onChange);
    });
}

void TCustomPageControl98::SetActivePage(QWidget *page)
{
    // Null or a widget that is not one of the pages leaves the current page as it is.
    if (page && indexOf(page) >= 0)
        setCurrentWidget(page);
}

QWidget *TCustomPageControl98::ActivePage() const { return currentWidget(); }

void TCustomPageControl98::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+Tab and Ctrl+PageUp/PageDown switch pages from anywhere inside the control.
    userChange([&] { QTabWidget::keyPressEvent(event); });
}

void TCustomPageControl98::userChange(const std::function<void()> &change)
{
    // Calls can nest, and only the outermost lowers the flag; otherwise an inner call would end
    // the user's change too early. This relies on currentChanged being delivered directly, while
    // change() is still running.
    const bool outer = !m_userChanging;
    m_userChanging = true;
    change();
    if (outer)
        m_userChanging = false;
}
