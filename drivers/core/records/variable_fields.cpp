#include "records/variable_fields.h"

#include "frame/errors.h"

namespace mxe::driver {

uint16_t vfldGet(WORKAREA*, TableArea&, uint16_t, VALUE*, int) {
  reportError(kErrUnsupported, "V field");
  return 0;
}

uint16_t vfldPut(WORKAREA*, TableArea&, uint16_t, VALUE*) {
  reportError(kErrUnsupported, "V field");
  return 0;
}

}  // namespace mxe::driver
