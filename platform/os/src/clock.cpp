#include "os/clock.h"

#include <ctime>
#include <mutex>
#include <thread>

#include "os/never_destroyed.h"

namespace os {
namespace {

std::mutex& clockMutex() {
  static std::mutex m;
  return m;
}

// Never destroyed: tables a program leaves open are closed, and their
// headers dated, while it exits.
std::function<LocalDateTime()>& fixedClock() {
  static NeverDestroyed<std::function<LocalDateTime()>> f;
  return f.get();
}

}  // namespace

LocalDateTime now() {
  {
    std::lock_guard lock(clockMutex());
    if (fixedClock()) return fixedClock()();
  }
  auto tp = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(tp);
  // Callers such as a table's header date ask once per record written: the
  // time-zone conversion is done once per second.
  thread_local std::time_t convertedSecond = -1;
  thread_local std::tm tm{};
  if (t != convertedSecond) {
    localtime_r(&t, &tm);
    convertedSecond = t;
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count() % 1000;
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms)};
}

uint64_t tickCount() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

void sleepMilliseconds(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void setClockForTesting(std::function<LocalDateTime()> fixedNow) {
  std::lock_guard lock(clockMutex());
  fixedClock() = std::move(fixedNow);
}

}  // namespace os
