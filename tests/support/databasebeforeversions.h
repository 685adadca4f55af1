#pragma once
// A database as rcd-appserver created it before the schema kept its version, and so before it
// kept a history of changes: the tables and rows of tests/server/data/schema-before-versions.sql.
//
//   TestServer server({.backend = ...});
//   server.createDatabase();
//   loadDatabaseBeforeVersions(server);   // "" when loaded
//   server.start();                       // --init upgrades it

#include "testserver.h"

#include <QString>

// Fills the server's database, created and not yet served, with them; the failure, "" on
// success.
QString loadDatabaseBeforeVersions(TestServer &server);
