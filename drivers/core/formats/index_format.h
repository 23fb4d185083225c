// The index operations the core calls without knowing an index file's layout:
// keys, orders and index locks. Each driver supplies one implementation in
// its profile; a driver without index support yet uses NoIndexFormat, which
// holds no orders and refuses every order request.
#pragma once

#include <cstdint>

#include "mxe_driver.h"

struct DBORDERINFO;
struct DBORDERCREATEINFO;

namespace mxe::driver {

struct DbfOrder;  // per-order context shared by the core and the format

class IndexFormat {
 public:
  virtual ~IndexFormat() = default;

  // False while the driver cannot open index files at all.
  virtual bool hasIndexFiles() const { return true; }

  // 0 when the order stands on the record's key afterwards, non-zero when the record has none.
  virtual int16_t findRecordKey(WORKAREA* area, DbfOrder* order, int32_t recNo) = 0;
  // Record number of the key reached, 0 when the walk ran off either end.
  virtual int32_t skipKeys(DbfOrder* order, int32_t count, int flag) = 0;
  // Record number of the key found, 0 when none.
  virtual int32_t seekKey(DbfOrder* order, const uint8_t* key, uint16_t keyLength, int mode,
                          int32_t rootPage, int32_t recNo) = 0;
  // 0 done, non-zero failure (reported by the core as 4750).
  virtual int16_t addKey(DbfOrder* order, const uint8_t* key, int32_t recNo, int seek) = 0;
  virtual int16_t deleteKey(DbfOrder* order) = 0;
  // 0 when the index lock is held afterwards.
  virtual int16_t indexLock(DbfOrder* order, int flag) = 0;
  // Releases the index lock of `order`, or of every order of the current area when null.
  virtual int16_t indexUnlock(DbfOrder* order, int wrote) = 0;
  virtual int testFor(DbfOrder* order, int flag) = 0;
  virtual int closeOrder(WORKAREA* area, uint16_t position) = 0;
  virtual int32_t keyNumber(WORKAREA* area, DbfOrder* order) = 0;
  virtual double relativePosition(WORKAREA* area) = 0;
  virtual int16_t goRelative(WORKAREA* area, double position) = 0;
  virtual int16_t orderListAdd(WORKAREA* area, DBORDERINFO* info) = 0;
  virtual int16_t orderCreate(WORKAREA* area, DBORDERCREATEINFO* info) = 0;
  virtual int16_t orderListRebuild(WORKAREA* area) = 0;
  // Driver-table slot 79.
  virtual int16_t orderDelete(WORKAREA* area, const char* tagName) = 0;
};

// Stand-in until a driver has its index files: no order is ever open.
class NoIndexFormat final : public IndexFormat {
 public:
  bool hasIndexFiles() const override { return false; }
  int16_t findRecordKey(WORKAREA*, DbfOrder*, int32_t) override { return 1; }
  int32_t skipKeys(DbfOrder*, int32_t, int) override { return 0; }
  int32_t seekKey(DbfOrder*, const uint8_t*, uint16_t, int, int32_t, int32_t) override { return 0; }
  int16_t addKey(DbfOrder*, const uint8_t*, int32_t, int) override { return 1; }
  int16_t deleteKey(DbfOrder*) override { return 1; }
  int16_t indexLock(DbfOrder*, int) override { return 0; }
  int16_t indexUnlock(DbfOrder*, int) override { return 0; }
  int testFor(DbfOrder*, int) override { return 1; }
  int closeOrder(WORKAREA*, uint16_t) override { return 1; }
  int32_t keyNumber(WORKAREA*, DbfOrder*) override { return 0; }
  double relativePosition(WORKAREA*) override { return 0.0; }
  int16_t goRelative(WORKAREA*, double) override { return 0; }
  int16_t orderListAdd(WORKAREA*, DBORDERINFO*) override;
  int16_t orderCreate(WORKAREA*, DBORDERCREATEINFO*) override;
  int16_t orderListRebuild(WORKAREA*) override;
  int16_t orderDelete(WORKAREA*, const char*) override { return 0; }
};

}  // namespace mxe::driver
