/*
 * Converts out of a Variant that holds null, boolean, integer, float, string, date-time or an
 * array of variants. Each As method switches on kind() and throws EConvertError through
 * cannotConvert for kinds or texts it cannot read. Strings reuse TryStrToInt and TryStrToFloat, so
 * blanks around them are accepted.
 */
#include "vcl/variant.h"

#include <cmath>

#include "vcl/exceptions.h"
#include "vcl/numbers.h"

namespace vcl {
namespace {

[[noreturn]] void cannotConvert(const char* to) {
  throw EConvertError(std::string("Could not convert variant to type (") + to + ")");
}

}  // namespace

Variant Variant::FromDateTime(TDateTime value) {
  Variant result;
  // The DateTimeValue wrapper keeps a date-time apart from the plain double alternative in value_.
  result.value_ = DateTimeValue{value};
  return result;
}

Variant Variant::FromArray(std::vector<Variant> values) {
  Variant result;
  result.value_ = std::move(values);
  return result;
}

size_t Variant::ArrayLength() const noexcept {
  const auto* array = std::get_if<std::vector<Variant>>(&value_);
  // A variant that is not an array reports length 0.
  return array ? array->size() : 0;
}

const Variant& Variant::operator[](size_t index) const {
  const auto* array = std::get_if<std::vector<Variant>>(&value_);
  // A variant that is not an array and an index past the end both throw.
  if (array == nullptr || index >= array->size()) throw EConvertError("Variant array index out of bounds");
  return (*array)[index];
}

bool Variant::AsBoolean() const {
  switch (kind()) {
    case Kind::Boolean: return std::get<bool>(value_);
    case Kind::Integer: return std::get<int64_t>(value_) != 0;
    case Kind::Float: return std::get<double>(value_) != 0;
    case Kind::String: {
      const std::string& text = std::get<std::string>(value_);
      // Only these three spellings of each word are recognised. Other text is read as an integer,
      // so "0" is false, "2" is true and "yes" throws.
      if (text == "True" || text == "true" || text == "TRUE") return true;
      if (text == "False" || text == "false" || text == "FALSE") return false;
      int64_t number = 0;
      if (TryStrToInt(text, number)) return number != 0;
      cannotConvert("Boolean");
    }
    default: cannotConvert("Boolean");
  }
}

int64_t Variant::AsInteger() const {
  switch (kind()) {
    // True converts to -1, matching boolean fields.
    case Kind::Boolean: return std::get<bool>(value_) ? -1 : 0;
    case Kind::Integer: return std::get<int64_t>(value_);
    case Kind::Float: return int64_t(std::llround(std::get<double>(value_)));
    // Truncation drops the time of day, so 2.75 gives 2.
    case Kind::DateTime: return int64_t(std::trunc(std::get<DateTimeValue>(value_).value));
    case Kind::String: {
      int64_t number = 0;
      // Integer text is tried first and then float text, which is rounded, so "2.5" gives 3.
      if (TryStrToInt(std::get<std::string>(value_), number)) return number;
      double real = 0;
      if (TryStrToFloat(std::get<std::string>(value_), real)) return int64_t(std::llround(real));
      cannotConvert("Integer");
    }
    default: cannotConvert("Integer");
  }
}

double Variant::AsFloat() const {
  switch (kind()) {
    case Kind::Boolean: return std::get<bool>(value_) ? -1 : 0;
    case Kind::Integer: return double(std::get<int64_t>(value_));
    case Kind::Float: return std::get<double>(value_);
    case Kind::DateTime: return std::get<DateTimeValue>(value_).value;
    case Kind::String: {
      double real = 0;
      if (TryStrToFloat(std::get<std::string>(value_), real)) return real;
      cannotConvert("Double");
    }
    default: cannotConvert("Double");
  }
}

std::string Variant::AsString() const {
  switch (kind()) {
    // Null gives an empty string here, while the numeric conversions throw for null.
    case Kind::Null: return {};
    case Kind::Boolean: return std::get<bool>(value_) ? "True" : "False";
    case Kind::Integer: return std::to_string(std::get<int64_t>(value_));
    case Kind::Float: return FloatToStr(std::get<double>(value_));
    case Kind::String: return std::get<std::string>(value_);
    case Kind::DateTime: return DateToStr(std::get<DateTimeValue>(value_).value);
    case Kind::Array: cannotConvert("String");
  }
  return {};
}

TDateTime Variant::AsDateTime() const {
  switch (kind()) {
    case Kind::DateTime: return std::get<DateTimeValue>(value_).value;
    // Numbers are taken directly as date-time values.
    case Kind::Integer: return double(std::get<int64_t>(value_));
    case Kind::Float: return std::get<double>(value_);
    case Kind::String: return StrToDate(std::get<std::string>(value_));
    default: cannotConvert("Date");
  }
}

}  // namespace vcl
