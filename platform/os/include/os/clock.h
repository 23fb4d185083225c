// The one clock of a process: local date and time, and a monotonic tick count.
// Tests fix it with setClockForTesting; everything that stamps dates or measures
// time-outs asks this clock, never the C library directly.
#pragma once

#include "os/process_state.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace os {

struct LocalDateTime {
  int year, month, day;        // month 1-12, day 1-31
  int hour, minute, second;
  int millisecond;
};

// The local date and time now.
MXE_PROCESS_API LocalDateTime now();

// Milliseconds since an arbitrary start; never goes back.
MXE_PROCESS_API uint64_t tickCount();

// Sleeps; the fixed test clock does not advance by it.
MXE_PROCESS_API void sleepMilliseconds(uint32_t ms);

// Replaces now() by the given function until it is reset with an empty one.
MXE_PROCESS_API void setClockForTesting(std::function<LocalDateTime()> fixedNow);

}  // namespace os
