/*
 * Converts a parameter's variant value to the platform's read forms and to and from native bytes,
 * and finds and creates parameters by name. Integers, booleans, doubles and dates are written as
 * fixed-width little-endian bytes by fixedBytes and doubleBytes. They are read back through
 * loadBytes, which refuses short input before copying. Text is written with a trailing NUL and
 * read up to the first NUL. TParams owns each parameter through a unique pointer, so the
 * references it hands out stay valid while vector growth moves only the pointers.
 */
#include "params/params.h"

#include <cstring>

#include "base/whole_numbers.h"
#include "os/code_page.h"
#include "os/endian.h"
#include "vcl/date_time.h"
#include "vcl/exceptions.h"

namespace flatapi {
namespace {

using vcl::Variant;

// Stores all eight bytes little-endian and keeps the first `width`, which are the low-order ones:
// 0x1234 with width 2 gives the bytes 34 12.
std::string fixedBytes(uint64_t value, size_t width) {
  uint8_t bytes[8] = {};
  os::store_le64(bytes, value);
  return std::string(reinterpret_cast<const char*>(bytes), width);
}

// The double's bit pattern is copied with memcpy rather than cast, then stored as eight
// little-endian bytes.
std::string doubleBytes(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return fixedBytes(bits, 8);
}

// The first `width` bytes of `bytes` as a little-endian number; too few is a
// value of another type.
uint64_t loadBytes(std::string_view bytes, size_t width) {
  if (bytes.size() < width) {
    throw vcl::EConvertError("A value of " + std::to_string(bytes.size()) + " bytes is too short for its type");
  }
  // The zeroed buffer makes every byte beyond `width` read as zero, so a 2-byte value loads below
  // 65536 whatever bytes follow it in the input.
  uint8_t buffer[8] = {};
  std::memcpy(buffer, bytes.data(), width);
  return os::load_le64(buffer);
}

double loadDouble(std::string_view bytes) {
  const uint64_t bits = loadBytes(bytes, 8);
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

std::string TParam::AsString() const { return value_.AsString(); }
int32_t TParam::AsInteger() const {
  if (IsNull()) return 0;
  // A float is rounded by roundedInt32 instead of going through AsInteger, so 2.6 gives 3.
  if (value_.kind() == vcl::Variant::Kind::Float) return roundedInt32(value_.AsFloat());
  return checkedInt32(value_.AsInteger());
}
bool TParam::AsBoolean() const { return !IsNull() && value_.AsBoolean(); }
double TParam::AsFloat() const { return IsNull() ? 0.0 : value_.AsFloat(); }

std::string TParam::NativeData() const {
  if (IsNull()) return {};
  switch (DataType) {
    case TParamDataType::ftString:
    // Text travels NUL-terminated, so a value of 3 characters gives 4 bytes.
    case TParamDataType::ftMemo: return value_.AsString() + '\0';
    case TParamDataType::ftSmallint:
    // The cast to uint64_t keeps two's complement, so -1 stored as ftSmallint gives the bytes FF
    // FF.
    case TParamDataType::ftWord: return fixedBytes(uint64_t(value_.AsInteger()), 2);
    case TParamDataType::ftInteger: return fixedBytes(uint64_t(value_.AsInteger()), 4);
    case TParamDataType::ftLargeint: return fixedBytes(uint64_t(value_.AsInteger()), 8);
    // True is all ones in two bytes and false is zero; SetNativeData reads any nonzero value as
    // true.
    case TParamDataType::ftBoolean: return fixedBytes(value_.AsBoolean() ? 0xFFFF : 0, 2);
    case TParamDataType::ftFloat:
    case TParamDataType::ftCurrency: return doubleBytes(value_.AsFloat());
    case TParamDataType::ftDate: return fixedBytes(uint32_t(vcl::DateTimeToDayNumber(value_.AsDateTime())), 4);
    case TParamDataType::ftTime: return fixedBytes(uint32_t(vcl::DateTimeToTimeOfDay(value_.AsDateTime())), 4);
    case TParamDataType::ftDateTime: {
      const vcl::TDateTime at = value_.AsDateTime();
      // The native form is a double of milliseconds: the day number times MSecsPerDay plus the
      // time of day.
      return doubleBytes(double(vcl::DateTimeToDayNumber(at)) * vcl::MSecsPerDay + vcl::DateTimeToTimeOfDay(at));
    }
    default: return value_.AsString();  // blobs and what has no native form: the bytes as they are
  }
}

void TParam::SetNativeData(std::string_view bytes) {
  switch (DataType) {
    case TParamDataType::ftString:
    // Reads up to the first NUL, or every byte when there is none, since substr with npos takes
    // the rest.
    case TParamDataType::ftMemo: value_ = Variant(std::string(bytes.substr(0, bytes.find('\0')))); break;
    // The sign comes from the narrow cast: the bytes FF FF give -1 for ftSmallint but 65535 for
    // ftWord.
    case TParamDataType::ftSmallint: value_ = Variant(int64_t(int16_t(loadBytes(bytes, 2)))); break;
    case TParamDataType::ftWord: value_ = Variant(int64_t(uint16_t(loadBytes(bytes, 2)))); break;
    case TParamDataType::ftInteger: value_ = Variant(int64_t(int32_t(loadBytes(bytes, 4)))); break;
    case TParamDataType::ftLargeint: value_ = Variant(int64_t(loadBytes(bytes, 8))); break;
    case TParamDataType::ftBoolean: value_ = Variant(loadBytes(bytes, 2) != 0); break;
    case TParamDataType::ftFloat:
    case TParamDataType::ftCurrency: value_ = Variant(loadDouble(bytes)); break;
    case TParamDataType::ftDate:
      value_ = Variant::FromDateTime(vcl::DayNumberToDateTime(int32_t(loadBytes(bytes, 4))));
      break;
    case TParamDataType::ftTime:
      value_ = Variant::FromDateTime(double(int32_t(loadBytes(bytes, 4))) / vcl::MSecsPerDay);
      break;
    case TParamDataType::ftDateTime:
      // Divides the milliseconds back into days and subtracts vcl::DateDelta to reach the
      // TDateTime scale.
      value_ = Variant::FromDateTime(loadDouble(bytes) / vcl::MSecsPerDay - vcl::DateDelta);
      break;
    // Blobs and every other type keep the bytes exactly as given.
    default: value_ = Variant(std::string(bytes)); break;
  }
}

// Scans in creation order, so with duplicate names the first one created is found.
TParam* TParams::FindParam(std::string_view name) const {
  for (const auto& item : items_) {
    if (os::equalsIgnoringCase(item->Name, name)) return item.get();
  }
  return nullptr;
}

TParam& TParams::ParamByName(std::string_view name) const {
  TParam* found = FindParam(name);
  if (found == nullptr) throw vcl::EDatabaseError("Parameter '" + std::string(name) + "' not found");
  return *found;
}

// Appends without looking for an existing name, so calling it twice with one name leaves two
// parameters.
TParam& TParams::CreateParam(TParamDataType dataType, std::string name, TParamType paramType) {
  items_.push_back(std::make_unique<TParam>(std::move(name), dataType, paramType));
  return *items_.back();
}

}  // namespace flatapi
