#include "base/errors.h"

#include "base/driver_context.h"

namespace mxe::driver {

void reportError(int32_t number, const char* text) {
  DriverContext& context = driverContext();
  // A lock-wait notice is followed by another attempt, not by a failure.
  if (number != kErrWaitingForLock) ++context.reports;
  const COREFUNCTABLE* core = context.core;
  if (!core) return;
  if (text && core->reportError) {
    core->reportError(number, text);
  } else if (core->reportCode) {
    core->reportCode(number);
  } else if (core->reportError) {
    core->reportError(number, nullptr);
  }
}

void reportCode(int32_t number) { reportError(number, nullptr); }

uint64_t reportsMade() { return driverContext().reports; }

void reportSystemError(int code) {
  if (code == 0) return;
  reportError(kErrSystem, os::systemMessage(code).c_str());
}

void reportOsError(const os::OsError& error) {
  if (error.code() == 0) {
    reportError(kErrSystem, error.what());
    return;
  }
  reportError(kErrSystem, error.systemText().c_str());
}

}  // namespace mxe::driver
