/*
 * Rethrows the failure being handled and turns each known memo failure into the driver report that
 * matches it.
 */
#include "memo_failure_report.h"

#include <new>

#include "base/errors.h"
#include "fpt_error.h"
#include "os/os_error.h"

namespace mxe::cdx::fpt {

void reportCurrentMemoFailure() {
  try {
    // This needs an active exception, and a type not caught below leaves to the caller.
    throw;
  } catch (const FptError& e) {
    driver::reportError(e.number(), e.detail().c_str());
  } catch (const MemoStorageFailure&) {
    // The file layer has reported it already.
  } catch (const os::OsError& e) {
    driver::reportOsError(e);
  } catch (const std::bad_alloc&) {
    driver::reportCode(driver::kErrMemory);
  }
}

}  // namespace mxe::cdx::fpt
