/*
 * Tells the work area's progress window each new percentage of a pack once, forgetting a handle
 * that is no longer a window.
 */
#include "base/pack_progress.h"

#include "os/ui.h"

namespace mxe::driver {

PackProgress::PackProgress(WORKAREA* area) : area_(area) {
  if (area_->progressWindow && !os::ui::isWindow(area_->progressWindow)) area_->progressWindow = nullptr;
}

void PackProgress::step(int64_t done, int64_t total) {
  if (total <= 0) return;
  // 3 of 7 gives 42; below 1% nothing is told.
  const int64_t percent = done * 100 / total;
  if (percent >= 1 && percent <= 100 && percent != last_) tell(int(percent));
}

void PackProgress::done() {
  if (last_ != 100) tell(100);
}

void PackProgress::tell(int percent) {
  last_ = percent;
  if (area_->progressWindow) os::ui::windowProgress(area_->progressWindow, percent);
}

}  // namespace mxe::driver
