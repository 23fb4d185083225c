#include "transfer/record_transfer.h"

#include "frame/errors.h"

namespace mxe::driver {

uint16_t transferRecords(WORKAREA*, TableArea&, DBTRANSINFO*) {
  reportError(kErrUnsupported, "dbfTrans");
  return 0;
}

uint16_t transferRecord(WORKAREA*, TableArea&, DBTRANSINFO*) {
  reportError(kErrUnsupported, "dbfTransRec");
  return 0;
}

uint16_t xmlRecord(WORKAREA*, TableArea&, char** out) {
  if (out) *out = nullptr;
  reportError(kErrUnsupported, "dbfXmlRec");
  return 0;
}

}  // namespace mxe::driver
