// A value of any of the kinds a field or a search key can hold: null, truth,
// whole number, floating point, text (8-bit bytes), date-time, or an array
// of values (the key values of a search over several fields). Conversions
// between kinds follow the program's format settings and throw
// EConvertError when a value does not convert.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "vcl/date_time.h"

namespace vcl {

class Variant {
 public:
  enum class Kind { Null, Boolean, Integer, Float, String, DateTime, Array };

  Variant() = default;
  Variant(bool value) : value_(value) {}
  Variant(int value) : value_(int64_t(value)) {}
  Variant(int64_t value) : value_(value) {}
  Variant(double value) : value_(value) {}
  Variant(const char* value) : value_(std::string(value)) {}
  Variant(std::string value) : value_(std::move(value)) {}
  static Variant FromDateTime(TDateTime value);
  static Variant FromArray(std::vector<Variant> values);

  Kind kind() const noexcept { return Kind(value_.index()); }
  bool IsNull() const noexcept { return kind() == Kind::Null; }
  bool IsArray() const noexcept { return kind() == Kind::Array; }
  // Elements of an array; a value that is not an array has none.
  size_t ArrayLength() const noexcept;
  const Variant& operator[](size_t index) const;

  bool AsBoolean() const;
  int64_t AsInteger() const;
  double AsFloat() const;
  // Null gives the empty text.
  std::string AsString() const;
  TDateTime AsDateTime() const;

  bool operator==(const Variant& other) const = default;

 private:
  struct DateTimeValue {
    TDateTime value;
    bool operator==(const DateTimeValue&) const = default;
  };
  std::variant<std::monostate, bool, int64_t, double, std::string, DateTimeValue, std::vector<Variant>> value_;
};

}  // namespace vcl
