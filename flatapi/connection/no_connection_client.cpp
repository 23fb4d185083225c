// This build of the library has no server connection client.
#include "connection/connection_factory.h"

namespace flatapi {

ConnectionFactory builtInConnectionFactory() { return {}; }

}  // namespace flatapi
