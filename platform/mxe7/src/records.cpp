// Whole records of the current area: the record image, appending, deleting,
// recalling and committing.
#include <cstring>

#include "driver_loader.h"
#include "engine.h"
#include "errors.h"

using namespace mxe7;

namespace {

constexpr uint16_t kAppendBlank = 0;
constexpr uint16_t kAppendCopy = 1;
constexpr uint16_t kAppendAppended = 0;  // dbfAppend's code for success

// Appends in `mode`; the new record number, 0 on failure.
int32_t append(uint16_t mode) {
  HostArea* host = engine().currentArea();
  if (host == nullptr) return 0;
  const DRIVERFUNCTABLE& driver = *host->driver->table;
  if (driver.dbfAppend(host->area, mode) != kAppendAppended) return 0;
  VALUE recNo{};
  driver.dbfRecno(host->area, &recNo);
  return recNo.data.i32;
}

uint16_t appendMode(int16_t mode, uint16_t kind) {
  // Bit 0 says blank or copy; the caller's higher bits (2 and up: fail at once
  // and silently on a busy lock) pass on.
  return static_cast<uint16_t>((static_cast<uint16_t>(mode) & ~1u) | kind);
}

template <class F>
int16_t onCurrent(const char* name, F&& body) {
  return entry<int16_t>(name, 0, [&] {
    HostArea* host = engine().currentArea();
    if (host == nullptr) return int16_t{0};
    return truth(body(*host) != 0);
  });
}

}  // namespace

MXE7_EXPORT int32_t zr_Append(void) {
  return entry<int32_t>("zr_Append", 0, [] { return append(kAppendCopy); });
}

MXE7_EXPORT int32_t zr_AppendEx(int16_t mode) {
  return entry<int32_t>("zr_AppendEx", 0, [&] { return append(appendMode(mode, kAppendCopy)); });
}

MXE7_EXPORT int32_t zr_AppendBlank(void) {
  return entry<int32_t>("zr_AppendBlank", 0, [] { return append(kAppendBlank); });
}

MXE7_EXPORT int32_t zr_AppendBlankEx(int16_t mode) {
  return entry<int32_t>("zr_AppendBlankEx", 0,
                        [&] { return append(appendMode(mode, kAppendBlank)); });
}

// Hot: runs for every record a data-changing statement walks or writes. Kept
// together, this code misses less after each system write, which leaves the
// processor's caches and page translations cold.
MXE7_EXPORT __attribute__((hot)) int16_t zr_GetRecord(void* buffer) {
  return onCurrent("zr_GetRecord", [&](HostArea& host) -> int {
    if (buffer == nullptr) {
      reportError(3050);
      return 0;
    }
    VALUE value{};
    value.data.ptr = buffer;
    return host.driver->table->dbfGetValue(host.area, 0, &value, 0);
  });
}

MXE7_EXPORT int16_t zr_PutRecord(const void* record) {
  return onCurrent("zr_PutRecord", [&](HostArea& host) -> int {
    if (record == nullptr) {
      reportError(3050);
      return 0;
    }
    // The driver copies the image and never writes through the pointer.
    auto* image = static_cast<uint8_t*>(const_cast<void*>(record));
    return host.driver->table->dbfPutRec(host.area, image);
  });
}

MXE7_EXPORT __attribute__((hot)) int16_t zr_Delete(void) {
  return onCurrent("zr_Delete",
                   [](HostArea& host) { return host.driver->table->dbfDelete(host.area); });
}

MXE7_EXPORT int16_t zr_Recall(void) {
  return onCurrent("zr_Recall",
                   [](HostArea& host) { return host.driver->table->dbfRecall(host.area); });
}

MXE7_EXPORT int16_t zr_Deleted(void) {
  return onCurrent("zr_Deleted", [](HostArea& host) {
    uint16_t deleted = 0;
    host.driver->table->dbfDeleted(host.area, &deleted);
    return deleted != 0 ? 1 : 0;
  });
}

MXE7_EXPORT __attribute__((hot)) int16_t zr_Commit(void) {
  return onCurrent("zr_Commit", [](HostArea& host) {
    const DRIVERFUNCTABLE& driver = *host.driver->table;
    int ok = driver.dbfFlush(host.area);
    if (ok != 0 && host.commitLevel == ZR_COMMIT_FULL) {
      VALUE value{};
      ok = driver.dbfInfo(host.area, 98, &value);  // the system's buffers to disk too
    }
    return ok;
  });
}
