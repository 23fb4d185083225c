/*
 * Wraps the caller's MxeStream callbacks so that a failure becomes EStreamError or a false return,
 * and builds two ByteSource readers on top. Reads and writes loop in requests of at most 1 GiB
 * until all bytes are moved or the stream stops. StreamRangeSource caps each read at the bytes
 * left in its range. CheckedStreamSource counts every byte and folds it into a running CRC,
 * throwing once the total would pass its limit.
 */
#include "stream_io.h"

#include <algorithm>

#include "zip_errors.h"

namespace mxezip {

CallerStream::CallerStream(MxeStream* s) : s_(s) {
  // Every callback is checked once here, so the methods below call them with no null tests.
  if (!s || !s->read || !s->write || !s->seek || !s->size || !s->set_size)
    throw EStreamError("Stream is missing or incomplete");
}

void CallerStream::clear() {
  if (s_->set_size(s_->self, 0) != 0) throw EStreamError("Stream could not be cleared");
  seek(0);
}

void CallerStream::truncateQuietly(int64_t size) noexcept {
  // The position moves to the new end only when the cut succeeded.
  if (truncate(size)) s_->seek(s_->self, size, 0);
}

bool CallerStream::truncate(int64_t size) noexcept { return s_->set_size(s_->self, size) == 0; }

void CallerStream::seek(int64_t position) {
  if (s_->seek(s_->self, position, 0) != position) throw EStreamError("Stream seek failed");
}

int64_t CallerStream::position() {
  const int64_t at = s_->seek(s_->self, 0, 1);
  if (at < 0) throw EStreamError("Stream position unknown");
  return at;
}

int64_t CallerStream::size() {
  const int64_t n = s_->size(s_->self);
  if (n < 0) throw EStreamError("Stream size unknown");
  return n;
}

size_t CallerStream::readUpTo(uint8_t* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    // Each request is capped at 1 GiB, so a 3 GiB count takes three calls; a 0 return is the end,
    // and a short count is returned rather than thrown.
    const int64_t n = s_->read(s_->self, buffer + done, int64_t(std::min<size_t>(count - done, size_t(1) << 30)));
    if (n < 0) throw EStreamError("Stream read failed");
    if (n == 0) break;
    done += size_t(n);
  }
  return done;
}

bool CallerStream::readAt(uint64_t position, uint8_t* buffer, size_t count) {
  if (position > uint64_t(INT64_MAX)) return false;
  seek(int64_t(position));
  return readUpTo(buffer, count) == count;
}

bool CallerStream::writeSome(const uint8_t* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    const int64_t n = s_->write(s_->self, data + done, int64_t(std::min<size_t>(count - done, size_t(1) << 30)));
    // A write of 0 counts as a failure, since looping on it would never end.
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

size_t StreamRangeSource::read(uint8_t* buffer, size_t count) {
  // Once `left_` reaches 0 every request asks for 0 bytes and returns 0, which ends the source.
  const size_t n = stream_.readUpTo(buffer, size_t(std::min<uint64_t>(count, left_)));
  left_ -= n;
  return n;
}

size_t CheckedStreamSource::read(uint8_t* buffer, size_t count) {
  const size_t n = stream_.readUpTo(buffer, count);
  // Comparing against `limit_ - count_` cannot overflow: with limit 100, count 90 and 11 new
  // bytes, 11 > 10 throws before these bytes reach the CRC or the count.
  if (n > limit_ - count_) throw EZipLimitExceeded("Source stream is too large for a zip archive");
  running_ = crc32Update(running_, buffer, n);
  count_ += n;
  return n;
}

}  // namespace mxezip
