#include "connection/vantor_connection_adapter.h"

#include "connection/connection_factory.h"
#include "loaders/crypt_library.h"

namespace flatapi {

VantorConnectionAdapter::VantorConnectionAdapter() {
  // Bound quietly now, from beside this library: a packed answer must never
  // make the connection's loader show a message or end the caller's program.
  vantor::LoadCryptLibrary(vantor::besideThisModule(vantor::kCryptLibrary));
}

ConnectionFactory builtInConnectionFactory() {
  return [] { return std::make_unique<VantorConnectionAdapter>(); };
}

}  // namespace flatapi
