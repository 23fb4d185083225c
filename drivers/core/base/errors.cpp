#include "base/errors.h"

#include "base/driver_context.h"

namespace mxe::driver {

void reportError(int32_t number, const char* text) {
  const COREFUNCTABLE* core = driverContext().core;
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
