#pragma once
// The two roads behind Floor::open.

#include "floor.h"

namespace Floor {

std::unique_ptr<Database> openSqlite(const std::string &path);
std::unique_ptr<Database> openPostgres(const std::string &conninfo);

} // namespace Floor
