// Reads an answer field by field from the front: fixed-width texts, hex and
// decimal numbers, raw bytes. Running past the end raises EWireField, so an
// answer shorter than its layout is a failure and never read beyond.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "frames/wire_fields.h"

namespace vantor {

class FieldReader {
 public:
  explicit FieldReader(std::string_view answer) : rest_(answer) {}
  explicit FieldReader(std::span<const uint8_t> answer)
      : rest_(reinterpret_cast<const char*>(answer.data()), answer.size()) {}

  // The next `count` characters.
  std::string_view take(size_t count) {
    if (count > rest_.size()) throw EWireField("Answer is shorter than its layout");
    const std::string_view field = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return field;
  }
  int32_t hex(size_t digits) { return HexFieldToInt(take(digits)); }
  int32_t dec(size_t digits) { return DecFieldToInt(take(digits)); }
  // Whatever is left.
  std::string_view rest() {
    const std::string_view r = rest_;
    rest_ = {};
    return r;
  }
  size_t remaining() const noexcept { return rest_.size(); }
  // Whatever is left, as a server's error text, cut at kMaxErrorText bytes.
  // An engine's message is a few hundred bytes; a longer one is a flood,
  // and every copy on its way to the caller would cost its whole size again.
  std::string errorText() {
    const std::string_view text = rest();
    return std::string(text.substr(0, kMaxErrorText));
  }
  static constexpr size_t kMaxErrorText = 64 * 1024;

 private:
  std::string_view rest_;
};

}  // namespace vantor
