#include "stream_io.h"

#include <algorithm>

#include "zip_errors.h"

namespace mxezip {

CallerStream::CallerStream(MxeStream* s) : s_(s) {
  if (!s || !s->read || !s->write || !s->seek || !s->size || !s->set_size)
    throw EStreamError("Stream is missing or incomplete");
}

void CallerStream::clear() {
  if (s_->set_size(s_->self, 0) != 0) throw EStreamError("Stream could not be cleared");
  seek(0);
}

void CallerStream::seek(int64_t position) {
  if (s_->seek(s_->self, position, 0) != position) throw EStreamError("Stream seek failed");
}

int64_t CallerStream::size() {
  const int64_t n = s_->size(s_->self);
  if (n < 0) throw EStreamError("Stream size unknown");
  return n;
}

size_t CallerStream::readUpTo(uint8_t* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const int64_t n = s_->read(s_->self, buffer + done, int64_t(std::min<size_t>(count - done, size_t(1) << 30)));
    if (n < 0) throw EStreamError("Stream read failed");
    if (n == 0) break;
    done += size_t(n);
  }
  return done;
}

std::vector<uint8_t> CallerStream::readAll(size_t limit, const char* what) {
  seek(0);
  const int64_t stated = size();
  if (uint64_t(stated) > limit) throw EZipLimitExceeded(std::string(what) + " is larger than the library accepts");
  std::vector<uint8_t> bytes(static_cast<size_t>(stated));
  bytes.resize(readUpTo(bytes.data(), bytes.size()));
  // A stream may grow while we read; take what follows too, within the limit.
  uint8_t chunk[65536];
  for (size_t n; (n = readUpTo(chunk, sizeof chunk)) > 0;) {
    if (bytes.size() + n > limit) throw EZipLimitExceeded(std::string(what) + " is larger than the library accepts");
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

bool CallerStream::writeSome(const uint8_t* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    const int64_t n = s_->write(s_->self, data + done, int64_t(std::min<size_t>(count - done, size_t(1) << 30)));
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace mxezip
