// A growable in-memory stream behind the MxeStream interface, as the callers
// of the library pass theirs, plus helpers that run the exports on byte vectors.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mxecrypt7.h"

namespace compress_test {

// The stream() result carries this object's address as its context, and the static callbacks cast
// it back, so the object must stay alive and in place while the library uses that pointer.
class MemoryStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // api_ is rebuilt on each call, so the context is always the current address of this object.
  MxeStream* stream() {
    api_ = MxeStream{this, &read, &write, &seek, &size, &setSize};
    return &api_;
  }
  std::vector<uint8_t>& bytes() { return bytes_; }
  int64_t position() const { return pos_; }
  // Writes fail once this many bytes are held (for short-write tests).
  void limitWritesTo(size_t n) { writeLimit_ = n; }

 private:
  static MemoryStream& me(void* self) { return *static_cast<MemoryStream*>(self); }
  // Reads are clamped to the bytes left after pos_; at or past the end they return 0. Example: 10
  // bytes held, position 8, count 5 gives 2.
  static int64_t read(void* self, void* buf, int64_t count) {
    MemoryStream& m = me(self);
    const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, int64_t(m.bytes_.size()) - m.pos_));
    if (n) std::memcpy(buf, m.bytes_.data() + m.pos_, size_t(n));
    m.pos_ += n;
    return n;
  }
  // A write starting at or beyond writeLimit_ returns 0; otherwise it is cut to end at the limit.
  // Example: limit 100, position 90, count 20 writes and returns 10. Writing past the end grows
  // the vector, zero-filling any gap left by an earlier seek.
  static int64_t write(void* self, const void* buf, int64_t count) {
    MemoryStream& m = me(self);
    if (size_t(m.pos_) >= m.writeLimit_) return 0;
    count = std::min<int64_t>(count, int64_t(m.writeLimit_) - m.pos_);
    if (size_t(m.pos_ + count) > m.bytes_.size()) m.bytes_.resize(size_t(m.pos_ + count));
    std::memcpy(m.bytes_.data() + m.pos_, buf, size_t(count));
    m.pos_ += count;
    return count;
  }
  // Origin 0 counts from the start, 1 from the current position, anything else from the end. A
  // negative target returns -1 and leaves pos_ alone; targets past the end are allowed.
  static int64_t seek(void* self, int64_t offset, int origin) {
    MemoryStream& m = me(self);
    const int64_t base = origin == 0 ? 0 : origin == 1 ? m.pos_ : int64_t(m.bytes_.size());
    if (base + offset < 0) return -1;
    return m.pos_ = base + offset;
  }
  static int64_t size(void* self) { return int64_t(me(self).bytes_.size()); }
  // Truncates or zero-extends, and pulls the position back to the new end if it lay beyond. Always
  // reports success.
  static int setSize(void* self, int64_t n) {
    me(self).bytes_.resize(size_t(n));
    me(self).pos_ = std::min<int64_t>(me(self).pos_, n);
    return 0;
  }

  std::vector<uint8_t> bytes_;
  int64_t pos_ = 0;
  size_t writeLimit_ = size_t(INT64_MAX);
  MxeStream api_{};
};

// status is the export's return code, bytes what it wrote to the destination, kind and message
// taken from its MxeError.
struct CallResult {
  int32_t status;
  std::vector<uint8_t> bytes;
  std::string kind, message;
};

inline CallResult compressBytes(const std::vector<uint8_t>& input) {
  MemoryStream src(input), dst;
  MxeError err{};
  const int32_t rc = CompressStream(src.stream(), dst.stream(), &err);
  return {rc, dst.bytes(), err.kind, err.message};
}

inline CallResult uncompressBytes(const std::vector<uint8_t>& archive) {
  MemoryStream src(archive), dst;
  MxeError err{};
  const int32_t rc = UnCompressStream(src.stream(), dst.stream(), &err);
  return {rc, dst.bytes(), err.kind, err.message};
}

}  // namespace compress_test
