// Error reporting of the driver: numbered reports through the host's
// callbacks, the numbers the driver uses, and the guard that keeps every
// C++ exception inside an entry point.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "os/os_error.h"

namespace mxe::driver {

enum ErrorNumber : int32_t {
  kErrAliasDuplicate = 200,
  kErrCreate = 600,
  kErrDbfFormat = 700,
  kErrExclusiveNeeded = 750,
  kErrIndexFormat = 800,
  kErrPasswordRequired = 850,
  kErrFieldAddToOpen = 1000,
  kErrFieldExtentExceeded = 1100,
  kErrFieldNameChars = 1300,
  kErrFieldNameDuplicate = 1400,
  kErrFieldNotFound = 1500,
  kErrFileCreate = 1600,
  kErrLock = 1700,
  kErrFileOpen = 1800,
  kErrReadOnly = 2000,
  kErrFileRead = 2100,
  kErrIndexHeaderRead = 2150,
  kErrMemoRead = 2250,
  kErrZeroLengthFile = 2300,
  kErrFileWrite = 2500,
  kErrInvalidRecordWrite = 2600,
  kErrReplaceType = 2800,  // a value the field has no place for
  kErrRecordLength = 3000,
  kErrBadAddress = 3050,
  kErrRecordNumber = 3100,
  kErrMemoFieldRequired = 3600,
  kErrMemoTooLong = 3700,
  kErrMemoWrite = 3900,
  kErrMemory = 4000,
  kErrMemoryWindows = 4100,
  kErrOrderClose = 4300,
  kErrKeyDelete = 4650,
  kErrKeyInsert = 4750,
  kErrKeyZeroLength = 5050,
  kErrOrderSelect = 5700,
  kErrTypeMismatch = 6200,  // a number the type it is read or stored in cannot hold
  kErrKeyExpression = 6800,
  kErrSystem = 8000,
  kErrUnsupported = 8150,
  kErrWaitingForLock = 8200,
  kErrBlobRequired = 650,
  kErrBitmapRequired = 550,
};

// Reports through the host's reportError (text fills the message's "%s"), or
// through reportCode when `text` is null. Does nothing before LoadFuncTable.
void reportError(int32_t number, const char* text = nullptr);
void reportCode(int32_t number);
// Within its scope nothing is reported: for a step whose failure is no
// failure of the operation it serves (blocks a landed write gives back).
class ReportsWithheld {
 public:
  ReportsWithheld();
  ~ReportsWithheld();
  ReportsWithheld(const ReportsWithheld&) = delete;
  ReportsWithheld& operator=(const ReportsWithheld&) = delete;
};
// 8000 with the system's message for errno `code` (nothing for code 0).
void reportSystemError(int code);
// How many failures the driver has reported (lock-wait notices aside): an
// operation whose parts report their failures but return "nothing" (a memo
// that cannot be read) tells failure from absence by a change of this count.
uint64_t reportsMade();
// The number of the last failure reported (lock-wait notices aside), 0 before
// any: what a caller that must tell one kind of failure from another reads.
int32_t lastReported();
void reportOsError(const os::OsError& error);
// True for the reports that say a file could not be reached (a lock not had
// within the time-out, a file not opened) or the system failed (memory, an
// operating-system error), rather than that what was read is wrong.
bool isAccessFailure(int32_t number);

// The number of the call into the driver under way: what one call read of a
// file may serve the rest of that call, and never a later one, which must
// see what other users changed meanwhile. A plain counter of this library's
// own (it only grows, and nothing resets it): guarded counts every entry
// point's call, which a walk makes for every record.
namespace detail {
inline uint64_t driverCallCount = 0;
}
inline void countDriverCall() { ++detail::driverCallCount; }
inline uint64_t driverCalls() { return detail::driverCallCount; }

// Runs an entry point's body; any exception that escapes it becomes its
// report (4000 for memory, 8000 for system errors) and `failure` is returned.
template <class Result, class Body>
Result guarded(Result failure, Body&& body) noexcept {
  countDriverCall();
  try {
    return body();
  } catch (const std::bad_alloc&) {
    reportCode(kErrMemory);
  } catch (const os::OsError& e) {
    reportOsError(e);
  } catch (const std::exception& e) {
    reportError(kErrSystem, e.what());
  } catch (...) {
    reportCode(kErrSystem);
  }
  return failure;
}

}  // namespace mxe::driver
