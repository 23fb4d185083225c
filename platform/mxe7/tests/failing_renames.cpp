/*
 * Replaces rename with a version that counts each call from 1 after failRenames resets the count,
 * kills the process at gDieAt, fails the armed range with gError, and otherwise hands the call to
 * the next rename.
 */
#include "failing_renames.h"

#include <dlfcn.h>
#include <signal.h>

namespace mxe7_test {
namespace {

int gFirst = 0, gCount = 0, gError = 0, gDieAt = 0, gTried = 0;

}  // namespace

void failRenames(int first, int count, int error) {
  gFirst = first;
  gCount = count;
  gError = error;
  gDieAt = 0;
  gTried = 0;
}

void dieAtRename(int n) {
  stopFailingRenames();
  gDieAt = n;
}

void stopFailingRenames() { failRenames(0, 0, 0); }

int renamesTried() { return gTried; }

}  // namespace mxe7_test

extern "C" __attribute__((visibility("default"))) int rename(const char* from, const char* to) {
  using namespace mxe7_test;
  using Rename = int (*)(const char*, const char*);
  static const Rename system = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  const int n = ++gTried;
  if (n == gDieAt) raise(SIGKILL);
  // With first 2 and count 3, calls 2 to 4 fail.
  if (gFirst > 0 && n >= gFirst && (gCount < 0 || n < gFirst + gCount)) {
    errno = gError;
    return -1;
  }
  return system(from, to);
}
