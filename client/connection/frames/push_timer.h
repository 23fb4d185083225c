// The timer that polls for server pushes between requests. There is no
// message loop here: the timer holds its state (enabled, interval) and tells
// a host through OnChange, so the host can run its own timer and call the
// connection's PollPushes on each tick.
#pragma once

#include <cstdint>
#include <functional>

namespace vantor {

class PushTimer {
 public:
  bool Enabled() const noexcept { return enabled_; }
  void SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (OnChange) OnChange(enabled_, interval_);
  }
  int32_t Interval() const noexcept { return interval_; }
  void SetInterval(int32_t interval) {
    if (interval == interval_) return;
    interval_ = interval;
    if (OnChange) OnChange(enabled_, interval_);
  }

  std::function<void(bool enabled, int32_t interval)> OnChange;

 private:
  bool enabled_ = true;
  int32_t interval_ = 1000;
};

}  // namespace vantor
