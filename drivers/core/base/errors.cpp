/*
 * Counts each failure report and hands it to whichever host callback exists, turns errno codes and
 * OsError exceptions into 8000 reports, and tells access failures apart from the rest.
 */
#include "base/errors.h"

#include "base/driver_context.h"

namespace mxe::driver {

void reportError(int32_t number, const char* text) {
  DriverContext& context = driverContext();
  // A withheld report is neither counted nor sent, so reportsMade and lastReported stay as they
  // were.
  if (context.reportsWithheld > 0) return;
  // A lock-wait notice is followed by another attempt, not by a failure.
  if (number != kErrWaitingForLock) {
    ++context.reports;
    context.lastReport = number;
  }
  const COREFUNCTABLE* core = context.core;
  if (!core) return;
  // Text goes through reportError when it exists; without text, reportCode comes first, and
  // reportError gets a null text only when reportCode is missing.
  if (text && core->reportError) {
    core->reportError(number, text);
  } else if (core->reportCode) {
    core->reportCode(number);
  } else if (core->reportError) {
    core->reportError(number, nullptr);
  }
}

void reportCode(int32_t number) { reportError(number, nullptr); }

ReportsWithheld::ReportsWithheld() { ++driverContext().reportsWithheld; }

ReportsWithheld::~ReportsWithheld() { --driverContext().reportsWithheld; }

uint64_t reportsMade() { return driverContext().reports; }


int32_t lastReported() { return driverContext().lastReport; }

void reportSystemError(int code) {
  if (code == 0) return;
  reportError(kErrSystem, os::systemMessage(code).c_str());
}

bool isAccessFailure(int32_t number) {
  switch (number) {
    case kErrLock:
    case kErrFileOpen:
    case kErrMemory:
    case kErrMemoryWindows:
    case kErrSystem:
      return true;
    default:
      return false;
  }
}

void reportOsError(const os::OsError& error) {
  // Code 0 carries no system text, so the exception's own message is sent instead.
  if (error.code() == 0) {
    reportError(kErrSystem, error.what());
    return;
  }
  reportError(kErrSystem, error.systemText().c_str());
}

}  // namespace mxe::driver
