// Reads an answer field by field from the front: fixed-width texts, hex and
// decimal numbers, raw bytes. Running past the end raises EWireField, so an
// answer shorter than its layout is a failure and never read beyond.
#pragma once

#include <cstdint>
#include <span>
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

 private:
  std::string_view rest_;
};

}  // namespace vantor
