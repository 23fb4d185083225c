// Named, typed parameters of an SQL query and of a server procedure, and the
// bytes their values travel as: each parameter carries the platform's
// field-type and parameter-type numbers and a value, and converts that value
// to and from its native form (the form the SQL engine's parameter stream
// and the server's procedure blocks carry).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/variant.h"

namespace flatapi {

// The platform's field-type numbers, as the streams carry them.
enum class TParamDataType : uint8_t {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBlob = 15,
  ftMemo = 16,
  ftGraphic = 17,
  ftLargeint = 25,
};

// The platform's parameter-type numbers.
enum class TParamType : uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
 public:
  TParam(std::string name, TParamDataType dataType, TParamType paramType)
      : Name(std::move(name)), DataType(dataType), ParamType(paramType) {}

  std::string Name;
  TParamDataType DataType;
  TParamType ParamType;

  bool IsNull() const noexcept { return value_.IsNull(); }
  void Clear() noexcept { value_ = {}; }
  // Sets the value (a date as days since 30 December 1899, a blob as its bytes).
  void SetValue(vcl::Variant value) { value_ = std::move(value); }
  const vcl::Variant& Value() const noexcept { return value_; }

  // The value as the platform's parameter reads it: a null value gives the
  // empty text, 0 or false; a value that does not convert throws EConvertError,
  // one beyond 32 bits read as an integer the engine's refusal 6200.
  std::string AsString() const;
  int32_t AsInteger() const;
  bool AsBoolean() const;
  double AsFloat() const;

  // The value in its native form for the data type; empty for null.
  std::string NativeData() const;
  // Sets the value from native bytes of the data type; a value too short
  // for its type throws EConvertError.
  void SetNativeData(std::string_view bytes);

 private:
  vcl::Variant value_;
};

class TParams {
 public:
  int Count() const noexcept { return int(items_.size()); }
  TParam& operator[](int index) const { return *items_.at(size_t(index)); }
  // The parameter of that name without regard to case, or null.
  TParam* FindParam(std::string_view name) const;
  // Throws vcl::EDatabaseError "Parameter 'NAME' not found" for an unknown name.
  TParam& ParamByName(std::string_view name) const;
  TParam& CreateParam(TParamDataType dataType, std::string name, TParamType paramType);
  void Clear() noexcept { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TParam>> items_;
};

}  // namespace flatapi
