// The frames requests and answers travel in: a 20-character header (8 hex
// digits of payload length, "0000" plain or "0001" packed, the 4-character
// connection identifier, the 4-digit command code), then the payload. Also
// the server's push codes and the ping frame. Pure functions on bytes.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantor {

inline constexpr size_t kFrameHeaderSize = 20;
inline constexpr std::string_view kPingFrame = "00000000000000000000";

inline constexpr std::string_view kPushProgress = "0300";
inline constexpr std::string_view kPushMessage = "0301";
inline constexpr std::string_view kPushShutdown = "0302";
inline constexpr std::string_view kPushStream = "0303";
// Length of a progress push body: three 8-digit hex numbers.
inline constexpr size_t kProgressBodySize = 24;

// A frame stream that cannot be read on: a header whose length is not
// hexadecimal, a length above the reader's cap, a body that ends early.
class EFrameError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FrameHeader {
  uint32_t length = 0;  // payload bytes
  bool packed = false;  // characters 9-12 are "0001"
  std::string serial;   // characters 13-16
  std::string code;     // characters 17-20
};

// The header of a request: `serial` and `code` must be 4 characters each.
std::string buildFrameHeader(uint32_t length, bool packed, std::string_view serial,
                             std::string_view code);

// Reads a header. Only the length must be valid (8 hex digits); the other
// characters are taken as they are.
FrameHeader parseFrameHeader(std::span<const uint8_t, kFrameHeaderSize> header);

enum class FrameKind { Answer, Progress, Message, Shutdown, Stream };
FrameKind frameKind(std::string_view code);

struct ProgressPush {
  int32_t min = 0, max = 0, position = 0;
};
// The three numbers of a progress body; EFrameError when it is shorter than
// 24 characters or not hexadecimal.
ProgressPush parseProgressPush(std::span<const uint8_t> body);

}  // namespace vantor
