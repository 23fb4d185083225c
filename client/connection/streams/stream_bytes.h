// The connection's bodies live in the platform's memory streams. This adds
// what the frame layer needs on top: the bytes as text, writing a text, and
// any stream behind the compression library's interface with a cap on how
// large writes may make it, so a packed body cannot unpack into more memory
// than allowed.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "mxecrypt7.h"
#include "vcl/streams.h"

namespace vantor {

// All bytes of the stream, whatever its position.
inline std::string_view streamText(const vcl::TMemoryStream& stream) {
  const auto& bytes = stream.Bytes();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Writes the text's bytes at the stream's position.
inline void writeBytes(vcl::TStream& stream, std::string_view text) {
  if (!text.empty()) stream.WriteBuffer(text.data(), int64_t(text.size()));
}

// A stream as the compression library reaches it. While `maxSize` is set, a
// write or resize that would make the stream larger fails.
class MxeStreamAdapter {
 public:
  explicit MxeStreamAdapter(vcl::TStream& stream, int64_t maxSize = std::numeric_limits<int64_t>::max());
  MxeStreamAdapter(const MxeStreamAdapter&) = delete;
  MxeStreamAdapter& operator=(const MxeStreamAdapter&) = delete;

  MxeStream* get() noexcept { return &api_; }

 private:
  static int64_t read(void* self, void* buffer, int64_t count);
  static int64_t write(void* self, const void* buffer, int64_t count);
  static int64_t seek(void* self, int64_t offset, int origin);
  static int64_t size(void* self);
  static int setSize(void* self, int64_t size);

  vcl::TStream& stream_;
  int64_t maxSize_;
  MxeStream api_;
};

}  // namespace vantor
