/*
 * Builds and parses the text frame header: eight uppercase hex digits of body length, a
 * four-character packed flag, the four-character connection identifier and the four-character
 * command code. frameKind sorts received codes into pushes and answers, and parseProgressPush
 * reads a progress body as three eight-digit hex numbers.
 */
#include "frames/frame_format.h"

#include <cstdio>

#include "frames/wire_fields.h"

namespace vantor {

std::string buildFrameHeader(uint32_t length, bool packed, std::string_view serial,
                             std::string_view code) {
  if (serial.size() != 4 || code.size() != 4)
    throw EWireField("Connection identifier and command code must have 4 characters");
  char hex[9];
  // %08X zero-pads to exactly eight digits, so length 300 gives 0000012C; the ninth byte of hex
  // holds the NUL.
  std::snprintf(hex, sizeof hex, "%08X", unsigned(length));
  std::string header(hex);
  header += packed ? "0001" : "0000";
  header += serial;
  header += code;
  return header;
}

FrameHeader parseFrameHeader(std::span<const uint8_t, kFrameHeaderSize> header) {
  const std::string_view text(reinterpret_cast<const char*>(header.data()), header.size());
  FrameHeader h;
  try {
    h.length = uint32_t(HexFieldToInt(text.substr(0, 8)));
  } catch (const EWireField&) {
    // A length that is not hex means the frame stream is out of step, so it is raised as a frame
    // error rather than read as some length.
    throw EFrameError("Frame length is not hexadecimal");
  }
  // Any flag other than exactly "0001" reads as unpacked.
  h.packed = text.substr(8, 4) == "0001";
  h.serial = std::string(text.substr(12, 4));
  h.code = std::string(text.substr(16, 4));
  return h;
}

FrameKind frameKind(std::string_view code) {
  if (code == kPushShutdown) return FrameKind::Shutdown;
  if (code == kPushStream) return FrameKind::Stream;
  if (code == kPushMessage) return FrameKind::Message;
  if (code == kPushProgress) return FrameKind::Progress;
  // Any code other than the four push codes is treated as an answer to a request.
  return FrameKind::Answer;
}

ProgressPush parseProgressPush(std::span<const uint8_t> body) {
  // Only the first kProgressBodySize bytes are read; any bytes after them are ignored.
  if (body.size() < kProgressBodySize) throw EFrameError("Progress report is too short");
  const std::string_view text(reinterpret_cast<const char*>(body.data()), kProgressBodySize);
  try {
    return {HexFieldToInt(text.substr(0, 8)), HexFieldToInt(text.substr(8, 8)),
            HexFieldToInt(text.substr(16, 8))};
  } catch (const EWireField&) {
    throw EFrameError("Progress report is not hexadecimal");
  }
}

}  // namespace vantor
