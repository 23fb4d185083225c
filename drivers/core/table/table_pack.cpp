#include "table/table_pack.h"

#include "frame/errors.h"

namespace mxe::driver {

uint16_t packTable(WORKAREA*, TableArea&) {
  reportError(kErrUnsupported, "dbfPack");
  return 0;
}

uint16_t zapTable(WORKAREA*, TableArea&) {
  reportError(kErrUnsupported, "dbfZap");
  return 0;
}

}  // namespace mxe::driver
