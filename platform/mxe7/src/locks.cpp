// Record and file locks of the current area. A lock request waits at most
// the task's lock time-out; the driver's lock scheme does the waiting.
#include <vector>

#include "driver_loader.h"
#include "engine.h"
#include "errors.h"

using namespace mxe7;

namespace {

// Fills a lock request with the method and record number, hands it to the table driver's dbfLock
// and returns the filled request. Callers read the answer from the request's result or count
// fields, because the call's own return value is not kept.
DBLOCKINFO lockRequest(HostArea& host, uint16_t method, int32_t recNo) {
  DBLOCKINFO info{};
  info.method = method;
  info.recNo = recNo;
  host.driver->table->dbfLock(host.area, &info);
  return info;
}

// The driver writes the record number into a VALUE, and it is read as its 32-bit integer cell.
int32_t currentRecord(HostArea& host) {
  VALUE value{};
  host.driver->table->dbfRecno(host.area, &value);
  return value.data.i32;
}

}  // namespace

MXE7_EXPORT int16_t zr_Rlock(int32_t recNo) {
  return entry<int16_t>("zr_Rlock", 0, [&] {
    HostArea* host = engine().currentArea();
    if (host == nullptr) return int16_t{0};
    // A record number of 0 stands for the current record. If the area's record number is itself
    // below 1, the request is reported as 3100, with the number as text.
    if (recNo == 0) recNo = currentRecord(*host);
    if (recNo < 1) {
      reportError(3100, std::to_string(recNo));
      return int16_t{0};
    }
    // Only the low 16 bits of the driver's result decide the outcome. For example, 0x10000 reads
    // as not locked.
    return truth((lockRequest(*host, MXE_LOCK_RECORD, recNo).result & 0xFFFF) != 0);
  });
}

MXE7_EXPORT int16_t zr_Flock(void) {
  return entry<int16_t>("zr_Flock", 0, [] {
    HostArea* host = engine().currentArea();
    if (host == nullptr) return int16_t{0};
    return truth((lockRequest(*host, MXE_LOCK_FILE, 0).result & 0xFFFF) != 0);
  });
}

MXE7_EXPORT int16_t zr_Unlock(int32_t recNo) {
  return entry<int16_t>("zr_Unlock", 0, [&] {
    HostArea* host = engine().currentArea();
    if (host == nullptr) return int16_t{0};
    // Negative record numbers reach the driver as 0, the same value that recNo 0 passes.
    uint32_t which = recNo < 0 ? 0u : static_cast<uint32_t>(recNo);
    return truth(host->driver->table->dbfUnlock(host->area, which) != 0);
  });
}

MXE7_EXPORT int16_t zr_Locked(int32_t recNo) {
  return entry<int16_t>("zr_Locked", 0, [&] {
    HostArea* host = engine().currentArea();
    if (host == nullptr) return int16_t{0};
    // The record number is passed unchanged. Unlike zr_Rlock, 0 is not replaced by the current
    // record here.
    return truth((lockRequest(*host, MXE_LOCK_TEST, recNo).result & 0xFFFF) != 0);
  });
}

MXE7_EXPORT int16_t zr_LockCount(void) {
  return entry<int16_t>("zr_LockCount", 0, [] {
    HostArea* host = engine().currentArea();
    if (host == nullptr) return int16_t{0};
    // The driver's count is narrowed to 16 bits.
    return static_cast<int16_t>(lockRequest(*host, MXE_LOCK_COUNT, 0).count);
  });
}

MXE7_EXPORT void zr_DBRlockList(int32_t* list) {
  entryVoid("zr_DBRlockList", [&] {
    HostArea* host = engine().currentArea();
    if (host == nullptr) return;
    if (list == nullptr) {
      reportError(3050);
      return;
    }
    // The count is asked for first. When no locks are held, the caller's array is left untouched.
    uint16_t count = lockRequest(*host, MXE_LOCK_COUNT, 0).count;
    if (count == 0) return;
    // The driver writes into a list of exactly the size it counted; the
    // caller's array holds that many cells (it asked zr_LockCount).
    DBLOCKINFO info{};
    // A fresh request is built so that the list pointer and its count reach the driver together in
    // one call.
    info.method = MXE_LOCK_LIST;
    info.list = list;
    info.count = count;
    host->driver->table->dbfLock(host->area, &info);
  });
}
