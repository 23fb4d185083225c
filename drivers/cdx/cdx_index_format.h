// The CDX driver's index operations: the core's IndexFormat on compound (.CDX)
// and single-tag (.IDX) compact index files. Each open index file is a bag
// shared by the orders of its tags; the bag closes with its last order.
// Shared tables take the bag's index lock around every key change and every
// walk, so each process sees the others' changes.
#pragma once

#include "base/index_format.h"

namespace mxe::cdx {

class CdxIndexFormat final : public driver::IndexFormat {
 public:
  int16_t findRecordKey(WORKAREA* area, driver::DbfOrder* order, int32_t recNo) override;
  int32_t skipKeys(driver::DbfOrder* order, int32_t count, int flag) override;
  int32_t seekKey(driver::DbfOrder* order, const uint8_t* key, uint16_t keyLength, int mode, int32_t recNo) override;
  int16_t addKey(driver::DbfOrder* order, const uint8_t* key, int32_t recNo) override;
  int16_t deleteKey(driver::DbfOrder* order) override;
  int16_t indexLock(driver::DbfOrder* order) override;
  int16_t indexLockIfFree(driver::DbfOrder* order) override;
  int16_t indexUnlock(driver::DbfOrder* order, bool wrote) override;
  int closeOrder(WORKAREA* area, uint16_t position) override;
  int32_t keyNumber(WORKAREA* area, driver::DbfOrder* order) override;
  double relativePosition(WORKAREA* area, driver::DbfOrder* order) override;
  int32_t goRelative(WORKAREA* area, driver::DbfOrder* order, double position) override;
  int16_t orderListAdd(WORKAREA* area, DBORDERINFO* info) override;
  int16_t orderCreate(WORKAREA* area, DBORDERCREATEINFO* info) override;
  int16_t orderListRebuild(WORKAREA* area) override;
  int16_t orderDelete(WORKAREA* area, const char* tagName) override;
  bool openProductionIndex(WORKAREA* area) override;
  int fileHandle(driver::DbfOrder* order) override;
  int16_t holdIndexLocks(WORKAREA* area, bool dropPages) override;
  void releaseHeldIndexLocks(WORKAREA* area) override;
};

}  // namespace mxe::cdx
