// A destination stream that holds its bytes in blocks of 1 MB, so that what
// it holds is what was written: no doubling reallocation and no zero fill
// stand between the library and the memory the benchmark measures. Cutting
// it keeps the blocks for the next writes, as a stream a caller fills again
// and again would, so that a repeated unpack measures the unpack and not the
// system handing out fresh pages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "mxecrypt7.h"

namespace bench_streams {

class ChunkedStream {
 public:
  MxeStream* stream() {
    api_ = MxeStream{this, &read, &write, &seek, &size, &setSize};
    return &api_;
  }
  int64_t bytes() const { return size_; }

 private:
  static constexpr int64_t kBlock = 1 << 20;
  static ChunkedStream& me(void* self) { return *static_cast<ChunkedStream*>(self); }
  uint8_t* at(int64_t pos) {
    const size_t block = size_t(pos / kBlock);
    while (blocks_.size() <= block) blocks_.emplace_back(new uint8_t[kBlock]);
    return blocks_[block].get() + pos % kBlock;
  }
  static int64_t read(void* self, void* buf, int64_t count) {
    ChunkedStream& m = me(self);
    int64_t done = 0;
    count = std::max<int64_t>(0, std::min(count, m.size_ - m.pos_));
    while (done < count) {
      const int64_t n = std::min(count - done, kBlock - m.pos_ % kBlock);
      std::memcpy(static_cast<uint8_t*>(buf) + done, m.at(m.pos_), size_t(n));
      done += n;
      m.pos_ += n;
    }
    return done;
  }
  static int64_t write(void* self, const void* buf, int64_t count) {
    ChunkedStream& m = me(self);
    int64_t done = 0;
    while (done < count) {
      const int64_t n = std::min(count - done, kBlock - m.pos_ % kBlock);
      std::memcpy(m.at(m.pos_), static_cast<const uint8_t*>(buf) + done, size_t(n));
      done += n;
      m.pos_ += n;
    }
    m.size_ = std::max(m.size_, m.pos_);
    return done;
  }
  static int64_t seek(void* self, int64_t offset, int origin) {
    ChunkedStream& m = me(self);
    const int64_t base = origin == 0 ? 0 : origin == 1 ? m.pos_ : m.size_;
    if (base + offset < 0) return -1;
    return m.pos_ = base + offset;
  }
  static int64_t size(void* self) { return me(self).size_; }
  static int setSize(void* self, int64_t n) {
    ChunkedStream& m = me(self);
    m.size_ = n;
    m.pos_ = std::min(m.pos_, n);
    return 0;
  }

  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  int64_t size_ = 0, pos_ = 0;
  MxeStream api_{};
};

}  // namespace bench_streams
