/*
 * Each export name keys one string holding its latest result; keys are views, so names must
 * outlive the map.
 */
#include "base/text_results.h"

#include <utility>

namespace flatapi {

const char* TextResults::keep(std::string_view exportName, std::string text) {
  std::string& slot = slots_[exportName];
  slot = std::move(text);
  return slot.c_str();
}

const uint8_t* TextResults::keepBytes(std::string_view exportName, const std::array<uint8_t, 4>& bytes) {
  std::string& slot = slots_[exportName];
  // The counted assign keeps zero bytes among the four.
  slot.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return reinterpret_cast<const uint8_t*>(slot.data());
}

}  // namespace flatapi
