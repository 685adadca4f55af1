#pragma once
// Many suppliers for batch registration: codes K000001 ... written straight into the server's
// database, and the participant list string that names them all.

#include <QString>

class TestServer;

namespace BatchSuppliers {

// False, with a warning, when the rows could not be written.
bool add(TestServer &server, int count);
QString list(int count);

} // namespace BatchSuppliers
