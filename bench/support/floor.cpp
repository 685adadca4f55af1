#include "floor.h"
#include "floors.h"

#include <stdexcept>

namespace Floor {

std::unique_ptr<Database> open(const QString &url)
{
    if (url.startsWith(QLatin1String("sqlite:")))
        return openSqlite(url.mid(7).toStdString());
    if (url.startsWith(QLatin1String("postgresql://")))
        return openPostgres(url.toStdString()); // libpq reads the URL form itself
    throw std::runtime_error("no database road for " + url.toStdString());
}

} // namespace Floor
