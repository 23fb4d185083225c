// A millisecond stopwatch for waits and pauses. It runs on the steady clock:
// a wait that spans midnight or a change of the wall clock ends on time.
#pragma once

#include <cstdint>

namespace vantor {

class TTickClock {
 public:
  // Starts the clock. `bProcessMessage` is kept for callers that pass it;
  // there is no message loop to serve while waiting.
  explicit TTickClock(bool bProcessMessage = false);

  // Starts counting again from now.
  void Reset();
  // Milliseconds since the start.
  int64_t Elapsed() const;
  // True when at least `iMS` milliseconds have passed since the start.
  bool Delay(int32_t iMS) const;
  // Returns once `iMS` milliseconds have passed since the start.
  void Sleep(int32_t iMS) const;

  bool ProcessMessages() const noexcept { return FProcessMessages; }

 private:
  uint64_t iStartedClock;
  bool FProcessMessages;
};

// A point in time by which a wait must end; "never" for unbounded waits.
class Deadline {
 public:
  // A deadline `ms` milliseconds from now; a negative `ms` never ends.
  static Deadline after(int64_t ms);
  static Deadline never() { return Deadline(); }

  bool unbounded() const noexcept { return unbounded_; }
  // Milliseconds left (0 once passed); -1 when unbounded, as poll() takes it.
  int pollTimeout() const;
  bool passed() const;

 private:
  bool unbounded_ = true;
  uint64_t at_ = 0;
};

}  // namespace vantor
