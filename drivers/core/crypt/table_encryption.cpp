#include "crypt/table_encryption.h"

#include "frame/errors.h"

namespace mxe::driver {

uint16_t setTablePassword(WORKAREA*, TableArea&, const uint8_t*) {
  reportError(kErrUnsupported, "dbfSetPassword");
  return 0;
}

uint16_t encryptTable(WORKAREA*, TableArea&) {
  reportError(kErrUnsupported, "dbfEncryptDbf");
  return 0;
}

uint16_t decryptTable(WORKAREA*, TableArea&) {
  reportError(kErrUnsupported, "dbfDecryptDbf");
  return 0;
}

}  // namespace mxe::driver
