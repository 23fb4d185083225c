// A growable byte stream in memory with a position, as the frame layer keeps
// its request and answer bodies in. It can be handed to the compression
// library as an MxeStream, optionally with a cap on how large writes may
// make it, so a packed body cannot unpack into more memory than allowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "mxecrypt7.h"

namespace vantor {

class MemoryStream {
 public:
  MemoryStream() = default;
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  int64_t Size() const noexcept { return int64_t(bytes_.size()); }
  int64_t Position() const noexcept { return position_; }
  // Positions are clamped to [0, Size()].
  void SetPosition(int64_t position) noexcept;
  // Cuts or extends (with zero bytes); the position stays within the size.
  void SetSize(int64_t size);
  void Clear() noexcept;

  // Reads up to `count` bytes at the position; returns how many were read.
  int64_t Read(void* buffer, int64_t count) noexcept;
  // Writes at the position, growing the stream; returns `count`.
  int64_t Write(const void* buffer, int64_t count);
  int64_t Write(std::string_view text) { return Write(text.data(), int64_t(text.size())); }

  uint8_t* Memory() noexcept { return bytes_.data(); }
  const uint8_t* Memory() const noexcept { return bytes_.data(); }
  std::span<const uint8_t> Bytes() const noexcept { return bytes_; }
  std::string_view Text() const noexcept {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
  }

  // The stream behind the compression library's interface. While `maxSize`
  // is set, a write that would make the stream larger fails.
  MxeStream* mxeStream(int64_t maxSize = std::numeric_limits<int64_t>::max());

 private:
  static int64_t mxeRead(void* self, void* buffer, int64_t count);
  static int64_t mxeWrite(void* self, const void* buffer, int64_t count);
  static int64_t mxeSeek(void* self, int64_t offset, int origin);
  static int64_t mxeSize(void* self);
  static int mxeSetSize(void* self, int64_t size);

  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
  int64_t maxSize_ = std::numeric_limits<int64_t>::max();
  MxeStream api_{};
};

}  // namespace vantor
