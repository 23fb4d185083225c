// How the library makes server connections: the built-in factory makes them
// over the connection client (vantor_connection_adapter.h); tests hand in
// stand-ins. A library state without a factory refuses every server path
// with a text that says why (ENotAvailable), and local access goes on
// without a connection.
#pragma once

#include <functional>
#include <memory>

#include "connection/server_connection.h"

namespace flatapi {

using ConnectionFactory = std::function<std::unique_ptr<ServerConnection>()>;

// The factory of connections over the connection client.
ConnectionFactory builtInConnectionFactory();

// The text of the failure when there is no factory.
inline constexpr char kNoConnectionClient[] =
    "libmxex7.so has no server connection client: server connections cannot be made";

}  // namespace flatapi
