#include "base/build_progress.h"

#include "base/driver_context.h"
#include "os/ui.h"

namespace mxe::driver {

BuildProgress::BuildProgress(WORKAREA* area) : area_(area) {
  if (area_->progressWindow && !os::ui::isWindow(area_->progressWindow)) area_->progressWindow = nullptr;
  if (const TASKSTATE* task = taskOf(area_)) callback_ = task->progressCallback;
}

void BuildProgress::step(int64_t done, int64_t total, int base, int low, int high) {
  if ((!callback_ && !area_->progressWindow) || total <= 0) return;
  const int value = base + int((done * 100 / total) / 2);
  if (value < low || value > high || value == last_) return;
  last_ = value;
  if (value % 2 == 0) tell(value);
}

void BuildProgress::collectionDone(uint64_t keys) {
  // Without keys there is no tree to write: the build is done, which the host
  // hears even when the collection already reached 50.
  const int value = keys == 0 ? 100 : 50;
  if (last_ != value) tell(value);
}

void BuildProgress::treeDone() {
  if (last_ != 100) tell(100);
}

void BuildProgress::tell(int percent) {
  last_ = percent;
  if (callback_) {
    callback_(percent);
  } else if (area_->progressWindow) {
    os::ui::windowProgress(area_->progressWindow, percent);
  }
}

}  // namespace mxe::driver
