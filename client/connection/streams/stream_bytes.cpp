/*
 * Implements the compression library's stream callbacks over a platform stream. Each static
 * callback casts the opaque `self` back to its adapter and forwards the call to the wrapped
 * stream. It turns any exception into a failure value, which is -1, or 1 for a resize, so no
 * exception leaves a callback.
 */
#include "streams/stream_bytes.h"

namespace vantor {

MxeStreamAdapter::MxeStreamAdapter(vcl::TStream& stream, int64_t maxSize)
    : stream_(stream), maxSize_(maxSize), api_{this, &read, &write, &seek, &size, &setSize} {}

int64_t MxeStreamAdapter::read(void* self, void* buffer, int64_t count) {
  try {
    return static_cast<MxeStreamAdapter*>(self)->stream_.Read(buffer, count);
  } catch (...) {
    return -1;
  }
}

int64_t MxeStreamAdapter::write(void* self, const void* buffer, int64_t count) {
  auto* me = static_cast<MxeStreamAdapter*>(self);
  try {
    // A write that would end past `maxSize_` fails as a whole and writes nothing. For example,
    // position 90, count 20 and cap 100 give -1.
    if (count < 0 || me->stream_.Position() + count > me->maxSize_) return -1;
    return me->stream_.Write(buffer, count);
  } catch (...) {
    return -1;
  }
}

int64_t MxeStreamAdapter::seek(void* self, int64_t offset, int origin) {
  auto& stream = static_cast<MxeStreamAdapter*>(self)->stream_;
  try {
    // Origin 0 counts from the start, 1 from the position, and any other value from the end. A
    // target before 0 or past the end fails instead of growing the stream.
    const int64_t base = origin == 0 ? 0 : origin == 1 ? stream.Position() : stream.Size();
    if (base + offset < 0 || base + offset > stream.Size()) return -1;
    return stream.Seek(base + offset, vcl::TSeekOrigin::soBeginning);
  } catch (...) {
    return -1;
  }
}

int64_t MxeStreamAdapter::size(void* self) {
  try {
    return static_cast<MxeStreamAdapter*>(self)->stream_.Size();
  } catch (...) {
    return -1;
  }
}

int MxeStreamAdapter::setSize(void* self, int64_t size) {
  auto* me = static_cast<MxeStreamAdapter*>(self);
  // The cap is checked before the stream is touched, so an oversized resize never allocates.
  if (size < 0 || size > me->maxSize_) return 1;
  try {
    me->stream_.SetSize(size);
    return 0;
  } catch (...) {
    return 1;
  }
}

}  // namespace vantor
