#include "navigation/key_checks_passed.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "base/driver_context.h"

namespace mxe::driver {

namespace {

// The coarsest grain of a change time among the file systems tables live on
// (FAT keeps two seconds), with room for a clock that steps.
constexpr int64_t kCoarsestGrainNanoseconds = 3'000'000'000;

// Enough for the tables a program keeps opening; the oldest goes first.
constexpr size_t kRemembered = 64;

using Remembered = std::vector<CheckedFiles>;

Remembered& remembered() {
  std::shared_ptr<void>& slot = driverContext().keyChecksPassed;
  if (!slot) slot = std::make_shared<Remembered>();
  return *static_cast<Remembered*>(slot.get());
}

int64_t nowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool keyCheckPassedOn(const CheckedFiles& files) {
  const Remembered& checks = remembered();
  return std::find(checks.begin(), checks.end(), files) != checks.end();
}

void rememberKeyCheckPassed(const CheckedFiles& files) {
  const int64_t settled = nowNanoseconds() - kCoarsestGrainNanoseconds;
  if (files.table.changedNanoseconds >= settled || files.index.changedNanoseconds >= settled ||
      (files.memo && files.memo->changedNanoseconds >= settled))
    return;
  Remembered& checks = remembered();
  // A file's earlier states are of no use any more.
  std::erase_if(checks, [&](const CheckedFiles& known) { return known.index.identity == files.index.identity; });
  if (checks.size() >= kRemembered) checks.erase(checks.begin());
  checks.push_back(files);
}

}  // namespace mxe::driver
