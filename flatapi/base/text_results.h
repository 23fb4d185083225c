// Texts and small buffers that exports build themselves and hand out as
// pointers: each export has one slot, so its result stays valid until that
// export is called again (at least until the caller's next call, as the
// interface promises), whatever other exports are called in between.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace flatapi {

class TextResults {
 public:
  // Keeps `text` in the slot of `exportName` and returns it zero-terminated.
  const char* keep(std::string_view exportName, std::string text);
  // Keeps four bytes in the slot of `exportName`.
  const uint8_t* keepBytes(std::string_view exportName, const std::array<uint8_t, 4>& bytes);

 private:
  std::unordered_map<std::string_view, std::string> slots_;
};

}  // namespace flatapi
