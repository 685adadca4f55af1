#pragma once
// Where the user left each window and how wide each grid's columns were, remembered between
// runs and put back when the window shows again.
//
// A window is known by the class of what it shows (the screen of an MDI sub-window, the
// dialog, the main window), a grid by its object name inside it. Stored: a top-level
// window's geometry as Qt saves it, an MDI sub-window's rectangle inside the MDI area, and
// each grid's column widths (put back only while the grid still has that many columns).
// The column widths a grid had and the geometry a top-level window had when they first
// showed in this run are their defaults, which restoreDefault puts back, forgetting what was
// stored; an MDI sub-window's default place is the MDI area's business (fitMdiChild).
//
// The store remembers nothing until open() is called: the host application opens it on the
// user's settings (QSettings rcd/rcd-host, group "layout"); tests open it on a file of their
// own, so they never touch the user's settings.

#include <QString>
#include <memory>

class QSettings;
class QWidget;

class LayoutStore {
public:
    static LayoutStore &instance();
    ~LayoutStore();

    // iniPath "": the user's settings.
    void open(const QString &iniPath = {});
    void close();

    // The window is about to show for the first time in this run: its layout now is its
    // default; then what was stored for it is applied.
    void restore(QWidget &window);
    void save(const QWidget &window);
    void restoreDefault(QWidget &window);

private:
    LayoutStore() = default;
    std::unique_ptr<QSettings> m_settings;
};
