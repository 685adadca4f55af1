#pragma once
// The server's side of TLS: its certificate chain and private key, PEM files read once at
// start, and TLS 1.2 as the oldest version spoken. A file that cannot serve is refused with its
// name and the reason; what the key holds is never shown. A key that others may read is
// refused, as a token in a configuration file that others may read is: the key is as secret.

#include <QString>
#include <boost/asio/ssl/context.hpp>

namespace Rpc {

// Throws std::runtime_error saying which file is wrong and why.
boost::asio::ssl::context serverTlsContext(const QString &certificateFile, const QString &keyFile);

} // namespace Rpc
