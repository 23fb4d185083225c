#include "query/query_bitmap.h"

#include "frame/errors.h"
#include "navigation/navigation.h"

namespace mxe::driver {

namespace {
uint16_t unserved(const char* name) {
  reportError(kErrUnsupported, name);
  return 0;
}
}  // namespace

uint16_t clearQuery(WORKAREA*, TableArea&) { return 1; }
uint16_t setQuery(WORKAREA*, TableArea&, uint8_t*) { return unserved("dbfSetQuery"); }
uint16_t testQuery(WORKAREA*, TableArea&, uint8_t*) { return unserved("dbfTestQuery"); }
uint16_t queryCount(WORKAREA*, TableArea&, int32_t*) { return unserved("dbfQueryCount"); }
uint16_t setQueryBit(WORKAREA*, TableArea&, uint16_t, VALUE*) { return unserved("dbfSetQueryBit"); }

uint16_t getQueryBit(WORKAREA*, TableArea& table, int32_t recNo) {
  if (recNo < 1 || recNo > countRecords(table)) {
    reportCode(kErrRecordNumber);
    return 0;
  }
  return 0;  // no query bitmap
}

uint16_t queryOrderInfo(WORKAREA*, TableArea&, uint16_t, void*) { return 1; }

}  // namespace mxe::driver
