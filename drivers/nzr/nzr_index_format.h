// The NZR driver's index operations: the core's IndexFormat on NZR index
// files. Each open file is a bag shared by the orders of its tags and
// closes with its last order; the table's structural bag (its base name with
// ".NZR") opens with the table. Shared tables take the bag's index lock
// around every walk and every key change, so each process sees the others'
// changes.
#pragma once

#include "base/index_format.h"

namespace mxe::nzr {

class NzrIndexFormat final : public driver::IndexFormat {
 public:
  int16_t findRecordKey(WORKAREA* area, driver::DbfOrder* order, int32_t recNo) override;
  int32_t skipKeys(driver::DbfOrder* order, int32_t count, int flag) override;
  int32_t seekKey(driver::DbfOrder* order, const uint8_t* key, uint16_t keyLength, int mode, int32_t recNo) override;
  int16_t addKey(driver::DbfOrder* order, const uint8_t* key, int32_t recNo) override;
  int16_t deleteKey(driver::DbfOrder* order) override;
  int16_t indexLock(driver::DbfOrder* order) override;
  int16_t indexUnlock(driver::DbfOrder* order, bool wrote) override;
  int closeOrder(WORKAREA* area, uint16_t position) override;
  int32_t keyNumber(WORKAREA* area, driver::DbfOrder* order) override;
  double relativePosition(WORKAREA* area, driver::DbfOrder* order) override;
  int32_t goRelative(WORKAREA* area, driver::DbfOrder* order, double position) override;
  // A name with the NZR extension (or none: the structural bag) opens as an
  // NZR bag; any other name opens the file exactly as named.
  int16_t orderListAdd(WORKAREA* area, DBORDERINFO* info) override;
  // Refuses a structural bag on a shared table (750), a key of length 0
  // (5050) and a 64th tag, which page 0 has no room for (5200).
  int16_t orderCreate(WORKAREA* area, DBORDERCREATEINFO* info) override;
  // Needs exclusive use (750). Every bag is written anew from its first tag
  // place; a bag that is not NZR-named and holds custom tags is left alone,
  // and a custom tag of an NZR bag keeps the keys the program gave it. A tag
  // whose build fails is left empty, never pointing at pages of another.
  int16_t orderListRebuild(WORKAREA* area) override;
  // Tags are not deleted by name in this driver.
  int16_t orderDelete(WORKAREA*, const char*) override { return 0; }
  bool openProductionIndex(WORKAREA* area) override;
};

}  // namespace mxe::nzr
