/*
 * Measures milliseconds on os::tickCount: TTickClock keeps the tick it started at and Deadline an
 * absolute end tick, and every query compares them with the current tick instead of counting down.
 */
#include "socket/tick_clock.h"

#include <algorithm>
#include <climits>

#include "os/clock.h"

namespace vantor {

TTickClock::TTickClock(bool bProcessMessage)
    : iStartedClock(os::tickCount()), FProcessMessages(bProcessMessage) {}

void TTickClock::Reset() { iStartedClock = os::tickCount(); }

int64_t TTickClock::Elapsed() const { return int64_t(os::tickCount() - iStartedClock); }

bool TTickClock::Delay(int32_t iMS) const { return Elapsed() >= iMS; }

void TTickClock::Sleep(int32_t iMS) const {
  // The target counts from the clock's start, not from this call: started 300 ms ago, Sleep(1000)
  // sleeps about 700 ms, in pieces of at most 1000 ms.
  for (int64_t left = iMS - Elapsed(); left > 0; left = iMS - Elapsed())
    os::sleepMilliseconds(uint32_t(std::min<int64_t>(left, 1000)));
}

Deadline Deadline::after(int64_t ms) {
  Deadline d;
  if (ms < 0) return d;
  d.unbounded_ = false;
  d.at_ = os::tickCount() + uint64_t(ms);
  return d;
}

int Deadline::pollTimeout() const {
  if (unbounded_) return -1;
  const uint64_t now = os::tickCount();
  if (now >= at_) return 0;
  // Clamped so a far deadline still fits poll()'s int timeout.
  return int(std::min<uint64_t>(at_ - now, INT_MAX));
}

bool Deadline::passed() const { return !unbounded_ && os::tickCount() >= at_; }

}  // namespace vantor
