// Any bytes as what a server sends on a connection: frames read one after
// another as the connection reads them, under a small cap, and each body read
// as the answers the client parses from it: a progress push, the structure
// of a query's result, a block of its rows and a server procedure's reply.
// Every damage must end in the reader's own error, within the sanitizers.
#include <cstdint>
#include <span>
#include <string_view>

#include "frames/field_reader.h"
#include "frames/frame_reader.h"
#include "frames/wire_fields.h"
#include "query/query_error.h"
#include "query/result_layout.h"
#include "server_dll/dll_param_block.h"

namespace {

constexpr int64_t kCap = 1 << 16;

// A block of result rows as the query reads it: a count, then per row its
// record number and `recordSize` bytes.
void readRowBlock(std::string_view body, int32_t recordSize) {
  vantor::FieldReader reader(body);
  const int32_t count = reader.hex(8);
  for (int32_t i = 0; i < count; ++i) {
    reader.hex(8);
    reader.take(size_t(recordSize));
  }
}

void readAnswers(std::string_view code, std::string_view body) {
  const int32_t digit = code.empty() ? 0 : code.back() & 0x0F;
  try {
    (void)vantor::parseProgressPush(std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
  } catch (const vantor::EFrameError&) {
  }
  try {
    const auto columns = flatapi::ReadResultLayout(body, digit, 16 * digit + 9);
    int64_t end = 0;
    for (const auto& column : columns) end = column.offset + 1 + int64_t(column.valueBytes);
    if (end > 16 * digit + 9) __builtin_trap();  // the layout promised its columns fit
  } catch (const flatapi::EVantorQueryError&) {
  }
  try {
    readRowBlock(body, digit + 1);
  } catch (const vantor::EWireField&) {
  }
  try {
    flatapi::TParams params;
    (void)flatapi::ReadReplyBlock(body, params);
  } catch (const flatapi::EVantorServerDLL&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vantor::SpanFrameSource source(std::span(data, size));
  const vantor::FrameLimits limits{kCap};
  vcl::TMemoryStream body;
  while (!source.exhausted()) {
    vantor::FrameRead frame;
    try {
      frame = vantor::readFrame(source, limits, {}, body);
    } catch (const vantor::EFrameError&) {
      return 0;
    }
    if (frame.length != body.Size() || frame.length > kCap) __builtin_trap();
    const std::vector<uint8_t>& bytes = body.Bytes();
    readAnswers(frame.code, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  return 0;
}
