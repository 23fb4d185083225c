// How the library makes server connections. A build of the library without
// the connection client has no factory: asking for a connection throws
// ENotAvailable, so every server path fails with a text that says why, and
// local access goes on without a connection.
#pragma once

#include <functional>
#include <memory>

#include "connection/server_connection.h"

namespace flatapi {

using ConnectionFactory = std::function<std::unique_ptr<ServerConnection>()>;

// The factory this build of the library was made with; empty when none.
ConnectionFactory builtInConnectionFactory();

// The text of the failure when there is no factory.
inline constexpr char kNoConnectionClient[] =
    "libmxex7.so has no server connection client: server connections cannot be made";

}  // namespace flatapi
