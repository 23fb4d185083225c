// Progress of a pack as the host sees it: the work area's progress window is
// told every new percentage from 1 to 100, and 100 at the end when the last
// step did not reach it. Unlike index builds, pack tells no callback and
// skips no value.
#pragma once

#include <cstdint>

#include "mxe_driver.h"

namespace mxe::driver {

class PackProgress {
 public:
  // Forgets a progress window that is no longer a window.
  explicit PackProgress(WORKAREA* area);

  // Step `done` of `total` is finished.
  void step(int64_t done, int64_t total);
  // The phase is over: 100 unless it was the last value told.
  void done();

 private:
  void tell(int percent);

  WORKAREA* area_;
  int last_ = 0;
};

}  // namespace mxe::driver
