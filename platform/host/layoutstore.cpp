/*
 * Saves window geometry and grid column widths under one settings group per window class, and puts
 * them back. restore() first notes the present layout as dynamic properties on the widgets
 * themselves, then applies what is stored. restoreDefault() reads those properties, so it depends
 * on an earlier restore() of the same window.
 */
#include "host/layoutstore.h"

#include "widgets/dbgrid.h"

#include <QMdiSubWindow>
#include <QSettings>

namespace {

const char *DefaultGeometry = "rcdDefaultGeometry";
const char *DefaultWidths = "rcdDefaultWidths";

// What the window shows: an MDI sub-window is known by its screen.
const QWidget &content(const QWidget &window)
{
    if (const auto *sub = qobject_cast<const QMdiSubWindow *>(&window); sub && sub->widget())
        return *sub->widget();
    return window;
}

QString keyOf(const QWidget &window)
{
    // A screen of class Abc::Orders is kept under "layout/Abc.Orders". Two windows showing the
    // same class share that key, and the last one saved wins.
    return QStringLiteral("layout/") + QString::fromLatin1(content(window).metaObject()->className()).replace(QLatin1String("::"), QLatin1String("."));
}

QList<DBGrid *> gridsOf(const QWidget &window)
{
    QList<DBGrid *> grids;
    // Without an object name a grid has no key of its own to be stored under, so it is left out.
    for (DBGrid *grid : content(window).findChildren<DBGrid *>())
        if (!grid->objectName().isEmpty())
            grids.append(grid);
    return grids;
}

QVariantList widthsOf(const DBGrid &grid)
{
    QVariantList widths;
    for (int c = 0; c < grid.columnCount(); ++c)
        widths.append(grid.columnWidth(c));
    return widths;
}

void setWidths(DBGrid &grid, const QVariantList &widths)
{
    // This also covers the empty list that comes from a grid with nothing stored or no default
    // noted: its columns stay as they are.
    if (widths.size() != grid.columnCount())
        return;
    for (int c = 0; c < grid.columnCount(); ++c)
        if (const int width = widths[c].toInt(); width > 0)
            grid.setColumnWidth(c, width);
}

QVariant geometryOf(const QWidget &window)
{
    // The two forms differ in type, a byte array or a rectangle, so setGeometry() must choose
    // between them by the same isWindow() test.
    return window.isWindow() ? QVariant(window.saveGeometry()) : QVariant(window.geometry());
}

void setGeometry(QWidget &window, const QVariant &geometry)
{
    if (window.isWindow())
        window.restoreGeometry(geometry.toByteArray());
    else if (const QRect rect = geometry.toRect(); rect.isValid())
        window.setGeometry(rect);
}

} // namespace

LayoutStore &LayoutStore::instance()
{
    static LayoutStore store;
    return store;
}

LayoutStore::~LayoutStore() = default;

void LayoutStore::open(const QString &iniPath)
{
    m_settings = iniPath.isEmpty() ? std::make_unique<QSettings>(QStringLiteral("rcd"), QStringLiteral("rcd-host"))
                                   : std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
}

void LayoutStore::close() { m_settings.reset(); }

void LayoutStore::restore(QWidget &window)
{
    if (!m_settings)
        return;
    // Defaults must be noted before anything stored is applied, or restoreDefault() would bring
    // back the user's layout instead.
    window.setProperty(DefaultGeometry, geometryOf(window));
    for (DBGrid *grid : gridsOf(window))
        grid->setProperty(DefaultWidths, widthsOf(*grid));
    const QString key = keyOf(window);
    if (m_settings->contains(key + QStringLiteral("/geometry")))
        setGeometry(window, m_settings->value(key + QStringLiteral("/geometry")));
    for (DBGrid *grid : gridsOf(window))
        setWidths(*grid, m_settings->value(key + QStringLiteral("/columns/") + grid->objectName()).toList());
}

void LayoutStore::save(const QWidget &window)
{
    if (!m_settings)
        return;
    const QString key = keyOf(window);
    m_settings->setValue(key + QStringLiteral("/geometry"), geometryOf(window));
    for (const DBGrid *grid : gridsOf(window))
        m_settings->setValue(key + QStringLiteral("/columns/") + grid->objectName(), widthsOf(*grid));
    m_settings->sync();
}

void LayoutStore::restoreDefault(QWidget &window)
{
    if (!m_settings)
        return;
    m_settings->remove(keyOf(window));
    m_settings->sync();
    // The property is invalid when restore() never noted a default for this window.
    if (const QVariant geometry = window.property(DefaultGeometry); geometry.isValid() && window.isWindow())
        setGeometry(window, geometry);
    for (DBGrid *grid : gridsOf(window))
        setWidths(*grid, grid->property(DefaultWidths).toList());
}
