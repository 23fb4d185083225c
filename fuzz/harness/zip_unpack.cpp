// Any bytes as an archive for UnCompressStream, choosing every entry: it
// expands them or fails with an error of the library, within the sanitizers.
#include <cstdint>
#include <vector>

#include "memory_stream.h"
#include "quiet_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool chooseAll = SetCompressionPassword("*", nullptr) == 0;
  (void)chooseAll;
  compress_test::MemoryStream source(std::vector<uint8_t>(data, data + size)), dest;
  MxeError error{};
  if (UnCompressStream(source.stream(), dest.stream(), &error) != 0 && !dest.bytes().empty())
    __builtin_trap();  // a failed unpack leaves the destination empty
  return 0;
}
