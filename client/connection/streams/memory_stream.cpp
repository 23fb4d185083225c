/*
 * Keeps the bytes in a vector, with a position that every call holds within [0, Size()]. mxeStream
 * fills a callback table with this object as its context. The static callbacks report errors as -1
 * (SetSize as 1) instead of throwing, so no exception passes into the library.
 */
#include "streams/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace vantor {

void MemoryStream::SetPosition(int64_t position) noexcept {
  position_ = std::clamp<int64_t>(position, 0, Size());
}

void MemoryStream::SetSize(int64_t size) {
  bytes_.resize(size_t(std::max<int64_t>(size, 0)));
  position_ = std::min(position_, Size());
}

void MemoryStream::Clear() noexcept {
  bytes_.clear();
  // shrink_to_fit gives the memory back, not just the length.
  bytes_.shrink_to_fit();
  position_ = 0;
}

int64_t MemoryStream::Read(void* buffer, int64_t count) noexcept {
  const int64_t n = std::clamp<int64_t>(Size() - position_, 0, std::max<int64_t>(count, 0));
  if (n > 0) std::memcpy(buffer, bytes_.data() + position_, size_t(n));
  position_ += n;
  return n;
}

int64_t MemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (position_ + count > Size()) bytes_.resize(size_t(position_ + count));
  std::memcpy(bytes_.data() + position_, buffer, size_t(count));
  position_ += count;
  return count;
}

MxeStream* MemoryStream::mxeStream(int64_t maxSize) {
  maxSize_ = maxSize;
  api_ = MxeStream{this, &mxeRead, &mxeWrite, &mxeSeek, &mxeSize, &mxeSetSize};
  return &api_;
}

int64_t MemoryStream::mxeRead(void* self, void* buffer, int64_t count) {
  return static_cast<MemoryStream*>(self)->Read(buffer, count);
}

int64_t MemoryStream::mxeWrite(void* self, const void* buffer, int64_t count) {
  auto* me = static_cast<MemoryStream*>(self);
  // The cap is checked against the end position: with maxSize 1000, position 900 and count 200,
  // the write fails and nothing changes.
  if (count < 0 || me->position_ + count > me->maxSize_) return -1;
  try {
    return me->Write(buffer, count);
  } catch (...) {
    return -1;
  }
}

int64_t MemoryStream::mxeSeek(void* self, int64_t offset, int origin) {
  auto* me = static_cast<MemoryStream*>(self);
  // Origin 0 counts from the start, 1 from the position and any other value from the end. Unlike
  // SetPosition, a target outside [0, Size()] fails with -1 instead of being clamped.
  const int64_t base = origin == 0 ? 0 : origin == 1 ? me->position_ : me->Size();
  if (base + offset < 0 || base + offset > me->Size()) return -1;
  return me->position_ = base + offset;
}

int64_t MemoryStream::mxeSize(void* self) { return static_cast<MemoryStream*>(self)->Size(); }

int MemoryStream::mxeSetSize(void* self, int64_t size) {
  auto* me = static_cast<MemoryStream*>(self);
  if (size < 0 || size > me->maxSize_) return 1;
  try {
    me->SetSize(size);
    return 0;
  } catch (...) {
    return 1;
  }
}

}  // namespace vantor
