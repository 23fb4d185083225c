// The two ends the codecs work between: a source they pull bytes from and a
// sink they push bytes to, a piece at a time, so that neither the whole input
// nor the whole output is ever held in memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace mxezip {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `count` bytes; fewer only at the end of the source, 0 after it.
  virtual size_t read(uint8_t* buffer, size_t count) = 0;
  // The remaining bytes in place, which then count as read, for a source
  // that holds them in memory; null when only read() gives them.
  virtual const uint8_t* lendRest(size_t& count) {
    count = 0;
    return nullptr;
  }
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes all bytes or throws.
  virtual void write(const uint8_t* data, size_t count) = 0;
  // Memory the bytes may be put into directly instead of written, with room
  // for as many as the producer was allowed; null when only write() takes them.
  virtual uint8_t* directRoom() { return nullptr; }
  // How many bytes were put into the direct room.
  virtual void directFilled(size_t) {}
};

// Bytes already in memory.
class MemorySource final : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}
  size_t read(uint8_t* buffer, size_t count) override {
    const size_t n = std::min(count, size_t(end_ - at_));
    if (n) std::memcpy(buffer, at_, n);
    at_ += n;
    return n;
  }
  const uint8_t* lendRest(size_t& count) override {
    const uint8_t* rest = at_;
    count = size_t(end_ - at_);
    at_ = end_;
    return rest;
  }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
};

// Appends to a vector.
class VectorSink final : public ByteSink {
 public:
  explicit VectorSink(std::vector<uint8_t>& out) : out_(out) {}
  void write(const uint8_t* data, size_t count) override { out_.insert(out_.end(), data, data + count); }

 private:
  std::vector<uint8_t>& out_;
};

// Writes into a buffer the caller sized for everything that comes.
class BufferSink final : public ByteSink {
 public:
  explicit BufferSink(uint8_t* out) : out_(out) {}
  void write(const uint8_t* data, size_t count) override {
    std::memcpy(out_, data, count);
    out_ += count;
  }
  uint8_t* directRoom() override { return out_; }
  void directFilled(size_t count) override { out_ += count; }

 private:
  uint8_t* out_;
};

}  // namespace mxezip
