#include "query/query_optimiser.h"

namespace mxe::driver {

OptimiserResult queryOptimise(WORKAREA*, TableArea&, const uint8_t*, bool, bool) { return {}; }

}  // namespace mxe::driver
