// Access to a caller's MxeStream: every call is checked, a failure becomes an
// exception of this library. Also the sources and sinks over such streams
// that the writer and the reader hand to the codecs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "byte_pipe.h"
#include "crc32.h"
#include "mxecrypt7.h"

namespace mxezip {

class CallerStream {
 public:
  explicit CallerStream(MxeStream* s);
  // Empties the stream: size 0, position 0.
  void clear();
  // Cuts the stream to `size` bytes (0 on success); failures are ignored,
  // since this only tidies up after another failure.
  void truncateQuietly(int64_t size) noexcept;
  // Cuts the stream to `size` bytes; false when the stream refuses.
  bool truncate(int64_t size) noexcept;
  void seek(int64_t position);
  int64_t position();
  int64_t size();
  // Reads until `count` bytes or the end; returns the count read.
  size_t readUpTo(uint8_t* buffer, size_t count);
  // Reads `count` bytes at `position`; false when the stream holds fewer.
  bool readAt(uint64_t position, uint8_t* buffer, size_t count);
  // Writes all bytes; a short write throws `ShortWrite` with `message`.
  template <typename ShortWrite>
  void writeAll(const uint8_t* data, size_t count, const char* message) {
    if (!writeSome(data, count)) throw ShortWrite(message);
  }

 private:
  bool writeSome(const uint8_t* data, size_t count);
  MxeStream* s_;
};

// At most `length` bytes of a stream from its current position.
class StreamRangeSource final : public ByteSource {
 public:
  StreamRangeSource(CallerStream& stream, uint64_t length) : stream_(stream), left_(length) {}
  size_t read(uint8_t* buffer, size_t count) override;

 private:
  CallerStream& stream_;
  uint64_t left_;
};

// Everything a stream holds from its current position, counted and checked
// by CRC on the way; more than `limit` bytes throw EZipLimitExceeded.
class CheckedStreamSource final : public ByteSource {
 public:
  CheckedStreamSource(CallerStream& stream, uint64_t limit) : stream_(stream), limit_(limit) {}
  size_t read(uint8_t* buffer, size_t count) override;
  uint64_t count() const { return count_; }
  uint32_t crc() const { return ~running_; }
  // Counts and checks again from nothing (after the stream was rewound).
  void restart() {
    count_ = 0;
    running_ = 0xFFFFFFFFu;
  }

 private:
  CallerStream& stream_;
  uint64_t limit_;
  uint64_t count_ = 0;
  uint32_t running_ = 0xFFFFFFFFu;
};

// Writes to a stream; a short write throws `ShortWrite` with `message`. The
// bytes can be counted and checked by CRC on the way.
template <typename ShortWrite>
class StreamSink final : public ByteSink {
 public:
  StreamSink(CallerStream& stream, const char* message, bool withCrc = false)
      : stream_(stream), message_(message), withCrc_(withCrc) {}
  void write(const uint8_t* data, size_t count) override;
  uint64_t count() const { return count_; }
  uint32_t crc() const { return ~running_; }

 private:
  CallerStream& stream_;
  const char* message_;
  bool withCrc_;
  uint64_t count_ = 0;
  uint32_t running_ = 0xFFFFFFFFu;
};

template <typename ShortWrite>
void StreamSink<ShortWrite>::write(const uint8_t* data, size_t count) {
  if (withCrc_) running_ = crc32Update(running_, data, count);
  stream_.writeAll<ShortWrite>(data, count, message_);
  count_ += count;
}

}  // namespace mxezip
