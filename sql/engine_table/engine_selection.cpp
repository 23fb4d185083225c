#include "engine_selection.h"

#include "engine/mxe_engine.h"

namespace mxesql {

namespace detail {
int32_t selectedEngineArea = 0;
}  // namespace detail

void SelectEngineArea(int32_t area) {
  // A refused area leaves the engine's current one as it was, unknown here.
  detail::selectedEngineArea = vantor::zr::zr_Select(static_cast<int16_t>(area)) > 0 ? area : 0;
}

void ForgetEngineArea() { detail::selectedEngineArea = 0; }

}  // namespace mxesql
