// Progress of an index build as the host sees it: the task's progress
// callback, or else the work area's progress window, is told the percentage
// of the build. Collecting the keys takes 1 to 50, writing the tree 51 to
// 100; only even values are told, each once, so a window repaints at most
// fifty times. The driver pumps no events of its own: a host that wants its
// windows to stay live does so in its callback or window.
#pragma once

#include <cstdint>

#include "mxe_driver.h"

namespace mxe::driver {

class BuildProgress {
 public:
  // Forgets a progress window that is no longer a window.
  explicit BuildProgress(WORKAREA* area);

  // Record `done` of `total` examined while keys are collected.
  void collected(int64_t done, int64_t total) { step(done, total, 0, 1, 50); }
  // The collection is over: 50, or 100 when no key was collected (the build
  // is then done).
  void collectionDone(uint64_t keys);
  // Key `done` of `total` written into the tree.
  void written(int64_t done, int64_t total) { step(done, total, 50, 51, 100); }
  // The tree is written: 100 unless it was the last value told.
  void treeDone();

 private:
  void step(int64_t done, int64_t total, int base, int low, int high);
  void tell(int percent);

  WORKAREA* area_;
  int32_t (*callback_)(int32_t) = nullptr;
  int last_ = 0;
};

}  // namespace mxe::driver
