// A set of the values of a small enumeration (at most 32), as option sets
// such as index options or locate options are passed.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace vcl {

template <typename Enum>
class TEnumSet {
 public:
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<Enum> values) {
    for (Enum value : values) insert(value);
  }
  constexpr bool contains(Enum value) const { return (bits_ & bit(value)) != 0; }
  constexpr TEnumSet& insert(Enum value) {
    bits_ |= bit(value);
    return *this;
  }
  constexpr TEnumSet& erase(Enum value) {
    bits_ &= ~bit(value);
    return *this;
  }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr bool operator==(const TEnumSet&) const = default;

 private:
  static constexpr uint32_t bit(Enum value) { return uint32_t(1) << static_cast<unsigned>(value); }
  uint32_t bits_ = 0;
};

}  // namespace vcl
