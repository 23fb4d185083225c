// Peak resident memory of this process around one call: freed heap memory
// goes back to the system and the kernel's high-water mark is reset first
// (clear_refs 5), so that the peak after the call less the resident size
// before it is what the call added at its worst.
#pragma once

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace bench_memory {

// A field of /proc/self/status in bytes (VmRSS, VmHWM); -1 when unreadable.
inline int64_t statusBytes(const char* field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(f, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
      return std::stoll(line.substr(n + 1)) * 1024;
  return -1;
}

inline bool resetPeak() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

// Runs `body` and returns the bytes by which the resident size peaked above
// what it was before the call.
template <typename Body>
int64_t peakAbove(Body body) {
  malloc_trim(0);
  resetPeak();
  const int64_t before = statusBytes("VmRSS");
  body();
  return statusBytes("VmHWM") - before;
}

}  // namespace bench_memory
