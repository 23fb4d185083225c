// Access to a caller's MxeStream: every call is checked, a failure becomes an
// exception of this library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mxecrypt7.h"

namespace mxezip {

class CallerStream {
 public:
  explicit CallerStream(MxeStream* s);
  // Empties the stream: size 0, position 0.
  void clear();
  void seek(int64_t position);
  int64_t size();
  // Reads until `count` bytes or the end; returns the count read.
  size_t readUpTo(uint8_t* buffer, size_t count);
  // Reads the whole stream from position 0, refusing more than `limit` bytes.
  std::vector<uint8_t> readAll(size_t limit, const char* what);
  // Writes all bytes; a short write throws `ShortWrite` with `message`.
  template <typename ShortWrite>
  void writeAll(const uint8_t* data, size_t count, const char* message) {
    if (!writeSome(data, count)) throw ShortWrite(message);
  }

 private:
  bool writeSome(const uint8_t* data, size_t count);
  MxeStream* s_;
};

}  // namespace mxezip
