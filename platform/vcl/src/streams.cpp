/*
 * Base TStream helpers are built on the virtual Read, Write and Seek, alongside a byte-vector
 * memory stream. ReadBuffer and WriteBuffer turn a short transfer into an Exception, and CopyFrom
 * moves data in 64 KiB chunks. Size seeks to the end and back, so it changes the position only for
 * a moment.
 */
#include "vcl/streams.h"

#include <algorithm>
#include <cstring>

#include "vcl/exceptions.h"

namespace vcl {

int64_t TStream::Size() {
  const int64_t position = Position();
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count != 0 && Read(buffer, count) != count) throw Exception("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count) throw Exception("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // A count of 0 means the whole source: it is rewound and Size bytes are copied.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  uint8_t chunk[64 * 1024];
  int64_t copied = 0;
  while (copied < count) {
    const int64_t n = std::min<int64_t>(count - copied, int64_t(sizeof chunk));
    source.ReadBuffer(chunk, n);
    WriteBuffer(chunk, n);
    copied += n;
  }
  return copied;
}

std::string TStream::ReadAll() {
  // The string is sized to the bytes remaining after Position, then trimmed to what Read actually
  // returned.
  std::string text(size_t(std::max<int64_t>(Size() - Position(), 0)), '\0');
  text.resize(size_t(Read(text.data(), int64_t(text.size()))));
  return text;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // Clamps to the bytes remaining and to a non-negative count, so a position past the end reads
  // nothing.
  const int64_t n = std::clamp<int64_t>(Size() - position_, 0, std::max<int64_t>(count, 0));
  if (n > 0) std::memcpy(buffer, bytes_.data() + position_, size_t(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // A write beyond the end grows the buffer, so a write after a seek past the end extends the
  // stream.
  if (position_ + count > Size()) bytes_.resize(size_t(position_ + count));
  std::memcpy(bytes_.data() + position_, buffer, size_t(count));
  position_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = position_;
  if (origin == TSeekOrigin::soEnd) base = Size();
  // Seeks below zero stop at 0, while positions beyond the end are allowed.
  position_ = std::max<int64_t>(base + offset, 0);
  return position_;
}

void TMemoryStream::SetSize(int64_t size) {
  bytes_.resize(size_t(std::max<int64_t>(size, 0)));
  // After a shrink the position is pulled back inside the stream.
  position_ = std::min(position_, Size());
}

void TMemoryStream::Clear() {
  bytes_.clear();
  position_ = 0;
}

}  // namespace vcl
