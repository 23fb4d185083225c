// What differs between the two table drivers built from this core: names,
// file extensions, format limits and the three operation sets. Each driver
// library defines driverProfile() once; the core reads it and nothing else
// tells the drivers apart.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace mxe::driver {

class IndexFormat;
class LockScheme;
class MemoFormat;

// What driver-table slot 79 (delete an order by name) does.
enum class OrderDeleteBehaviour { ReturnZero, DeleteTag };

struct DriverProfile {
  std::string_view sysName;             // text of dbfSysName
  std::string_view udfFileName;         // user-function file beside the driver
  std::string_view productionIndexExt;  // ".CDX" / ".NZR"
  std::string_view memoExts[2];         // memo file extensions; the second may be empty
  uint16_t indexPageSize;               // page size of the index page cache
  uint16_t maxKeyLength;                // longest index key the core's buffers hold
  int32_t indexPageReadError;           // error number of an unreadable index page
  uint8_t memoVersionWritten;           // version byte of a new table with memo fields
  bool acceptsBacklinkTables;           // version 0x30 may be opened (and created)
  OrderDeleteBehaviour slot79;
  // Memo fields of ZMT memo files hold a binary block number in bytes 6-9,
  // which numeric gets return (NZR driver with the work area's DBT flag off).
  bool zmtMemoPointers;

  // True when dbfOpen accepts the version byte. `dbtAllowed` is the task's
  // switch for the DBT versions 0x83 / 0x86.
  bool (*acceptsVersion)(uint8_t version, bool dbtAllowed);
  // True when a table of this version (with header byte 28 as `flags`) has a memo file.
  bool (*versionHasMemo)(uint8_t version, uint8_t flags, bool dbtAllowed);

  LockScheme* lockScheme;
  IndexFormat* indexFormat;
  MemoFormat* memoFormat;
};

// Defined by each driver library (and by tests that link the core directly).
const DriverProfile& driverProfile();

}  // namespace mxe::driver
