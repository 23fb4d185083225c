/*
 * Holds the typed columns of a result set and their list. TqvField reaches its value in the result
 * set by FieldNo minus one, and its typed getters and setters all fail with their own error code
 * unless a subclass overrides them; each subclass stores one binary form and converts the other
 * types to and from it. A getter whose GetData finds no data gives the zero value of its type or
 * an empty text. TqvFields builds the subclass that matches a data type and keeps FieldNo equal to
 * each column's 1-based position.
 */
#include "result_field.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "convert_error.h"
#include "date_time.h"
#include "errors.h"
#include "number_text.h"
#include "number_range.h"
#include "os/code_page.h"
#include "process_format.h"
#include "result_set.h"
#include "sql_base_table.h"

namespace mxesql {
namespace {

constexpr int32_t kErrReadBoolean = 551, kErrReadFloat = 552, kErrReadInteger = 553, kErrReadString = 554;
constexpr int32_t kErrWriteBoolean = 555, kErrWriteFloat = 556, kErrWriteInteger = 557, kErrWriteString = 558;
constexpr int32_t kErrInvalidFloat = 559, kErrInvalidInteger = 560, kErrInvalidBoolean = 561;
constexpr int32_t kErrCurrency = 587, kErrInt64 = 588;

// Both throw EKDExpt; failWith adds the offending text.
[[noreturn]] void fail(int32_t code) { throw EKDExpt(code, 1, nullptr); }
[[noreturn]] void failWith(int32_t code, const std::string& text) { throw EKDExpt(code, 1, text.c_str()); }

template <typename T>
T readAs(TqvField& field, bool& present) {
  T value{};
  present = field.GetData(&value);
  return present ? value : T{};
}

}  // namespace

bool TqvField::GetData(void* buffer) { return ResultSet().GetFieldData(FieldNo - 1, buffer); }
void TqvField::SetData(const void* buffer) { ResultSet().SetFieldData(FieldNo - 1, buffer); }
bool TqvField::GetIsNull() { return ResultSet().GetIsNull(FieldNo - 1); }
void TqvField::SetNull() { ResultSet().SetNull(FieldNo - 1); }

// False when the column is not an integer, so the caller can take another path; true even when
// ValueToWrite gives no place and nothing is written.
bool TqvField::StoreOwnInteger(int32_t value) {
  if (DataType != dtInteger) return false;
  if (uint8_t* stored = ResultSet().ValueToWrite(*this)) std::memcpy(stored, &value, sizeof value);
  return true;
}

bool TqvField::StoreOwnFloat(double value) {
  if (DataType != dtFloat) return false;
  if (uint8_t* stored = ResultSet().ValueToWrite(*this)) std::memcpy(stored, &value, sizeof value);
  return true;
}

bool TqvField::StoreOwnText(std::string_view text) {
  if (DataType != dtString) return false;
  ResultSet().StoreText(*this, text);
  return true;
}

void TqvField::SetSourceTable(TSQLBaseTable* table) {
  SourceTable = table;
  // Without a source field or table the width is the data size; otherwise only character and memo
  // source fields give a width, all others 0, which makes text reads in Registry layouts empty.
  if (SourceFieldIndex < 0 || table == nullptr) {
    SourceTextWidth = DataSize;
  } else {
    const uint8_t type = table->GetFieldType(SourceFieldIndex);
    SourceTextWidth = type == ftCharacter || type == ftMemoText ? table->GetFieldSize(SourceFieldIndex) : 0;
  }
}

bool TqvField::read(void* out) { return GetData(out); }

// The base type converts nothing: each call throws its code, and every subclass overrides the
// conversions it supports.
std::string TqvField::GetAsString() { fail(kErrReadString); }
void TqvField::SetAsString(const std::string&) { fail(kErrWriteString); }
double TqvField::GetAsFloat() { fail(kErrReadFloat); }
void TqvField::SetAsFloat(double) { fail(kErrWriteFloat); }
int64_t TqvField::GetAsLargeInt() { fail(kErrInt64); }
void TqvField::SetAsLargeInt(int64_t) { fail(kErrInt64); }
int64_t TqvField::GetAsCurrency() { fail(kErrCurrency); }
void TqvField::SetAsCurrency(int64_t) { fail(kErrCurrency); }
int32_t TqvField::GetAsInteger() { fail(kErrReadInteger); }
void TqvField::SetAsInteger(int32_t) { fail(kErrWriteInteger); }
bool TqvField::GetAsBoolean() { fail(kErrReadBoolean); }
void TqvField::SetAsBoolean(bool) { fail(kErrWriteBoolean); }
TGuid TqvField::GetAsGuid() { fail(kErrReadBoolean); }
void TqvField::SetAsGuid(const TGuid&) { fail(kErrWriteBoolean); }

// Strings.

std::string TqvStringField::GetAsString() {
  const uint8_t* stored = ResultSet().StoredValue(*this);
  // A missing stored value reads as an empty text.
  return stored != nullptr ? std::string(TResultSet::TextIn(stored)) : std::string();
}

void TqvStringField::SetAsString(const std::string& text) { ResultSet().StoreText(*this, text); }

// Text is parsed with the process's decimal separator.
double TqvStringField::GetAsFloat() { return strToFloat(GetAsString(), processFormat().decimalSeparator); }
void TqvStringField::SetAsFloat(double value) { SetAsString(floatToStrShortest(value, processFormat().decimalSeparator)); }
int32_t TqvStringField::GetAsInteger() { return strToInt(GetAsString()); }
void TqvStringField::SetAsInteger(int32_t value) { SetAsString(std::to_string(value)); }

bool TqvStringField::GetAsBoolean() {
  const std::string text = GetAsString();
  if (text.empty()) return false;
  const char c = text[0];
  // Only the first character decides: "yes" and "True" are true; "no", "1" and an empty text are
  // false.
  return c == 'T' || c == 'Y' || c == 't' || c == 'y';
}

void TqvStringField::SetAsBoolean(bool value) { SetAsString(value ? "T" : "F"); }

void TqvStringField::Clear() {
  SetAsString({});
  // The empty text is written first and the null mark after it, the same order every Clear here
  // keeps.
  SetNull();
}

// Floats and date-times.

std::string TqvFloatField::GetAsString() {
  bool present = false;
  const double value = readAs<double>(*this, present);
  return present ? floatToStrShortest(value, processFormat().decimalSeparator) : std::string();
}

void TqvFloatField::SetAsString(const std::string& text) {
  // An empty text makes the column null rather than zero.
  if (text.empty()) {
    Clear();
    return;
  }
  double value = 0;
  if (!tryStrToFloat(text, value, processFormat().decimalSeparator)) failWith(kErrInvalidFloat, text);
  SetAsFloat(value);
}

double TqvFloatField::GetAsFloat() {
  bool present = false;
  return readAs<double>(*this, present);
}

void TqvFloatField::SetAsFloat(double value) { SetData(&value); }
// The float is rounded to a 64-bit whole number and then passed through CheckedInt32.
int32_t TqvFloatField::GetAsInteger() { return CheckedInt32(RoundedInt64(GetAsFloat())); }
void TqvFloatField::SetAsInteger(int32_t value) { SetAsFloat(value); }

void TqvFloatField::Clear() {
  SetAsFloat(0);
  SetNull();
}

std::string TqvDateTimeField::GetAsString() {
  bool present = false;
  const double value = readAs<double>(*this, present);
  return present ? dateTimeToStr(value, processFormat()) : std::string();
}

void TqvDateTimeField::SetAsString(const std::string& text) {
  if (text.empty()) {
    Clear();
    return;
  }
  double value = 0;
  try {
    // Parse errors of the date text are reported with the invalid-float code.
    value = strToDateTime(text, processFormat());
  } catch (const EConvertError&) {
    failWith(kErrInvalidFloat, text);
  }
  SetAsFloat(value);
}

// Integers.

std::string TqvIntegerField::GetAsString() {
  bool present = false;
  const int32_t value = readAs<int32_t>(*this, present);
  return present ? std::to_string(value) : std::string();
}

void TqvIntegerField::SetAsString(const std::string& text) {
  int32_t value = 0;
  if (!tryStrToInt(text, value)) failWith(kErrInvalidInteger, text);
  SetAsInteger(value);
}

double TqvIntegerField::GetAsFloat() { return GetAsInteger(); }
void TqvIntegerField::SetAsFloat(double value) { SetAsInteger(CheckedInt32(RoundedInt64(value))); }
int64_t TqvIntegerField::GetAsLargeInt() { return GetAsInteger(); }
void TqvIntegerField::SetAsLargeInt(int64_t value) { SetAsInteger(CheckedInt32(value)); }

int32_t TqvIntegerField::GetAsInteger() {
  bool present = false;
  return readAs<int32_t>(*this, present);
}

void TqvIntegerField::SetAsInteger(int32_t value) { SetData(&value); }

void TqvIntegerField::Clear() {
  SetAsInteger(0);
  SetNull();
}

std::string TqvInt64Field::GetAsString() {
  bool present = false;
  const int64_t value = readAs<int64_t>(*this, present);
  return present ? std::to_string(value) : std::string();
}

void TqvInt64Field::SetAsString(const std::string& text) {
  // The text is parsed as a 32-bit integer before it is widened and stored.
  int32_t value = 0;
  if (!tryStrToInt(text, value)) failWith(kErrInvalidInteger, text);
  SetAsLargeInt(value);
}

double TqvInt64Field::GetAsFloat() { return static_cast<double>(GetAsLargeInt()); }
void TqvInt64Field::SetAsFloat(double value) { SetAsLargeInt(RoundedInt64(value)); }

int64_t TqvInt64Field::GetAsLargeInt() {
  bool present = false;
  return readAs<int64_t>(*this, present);
}

void TqvInt64Field::SetAsLargeInt(int64_t value) { SetData(&value); }
int32_t TqvInt64Field::GetAsInteger() { return CheckedInt32(GetAsLargeInt()); }
void TqvInt64Field::SetAsInteger(int32_t value) { SetAsLargeInt(value); }

void TqvInt64Field::Clear() {
  SetAsLargeInt(0);
  SetNull();
}

// Currency.

std::string TqvCurrencyField::GetAsString() {
  bool present = false;
  const int64_t value = readAs<int64_t>(*this, present);
  return present ? currencyToStr(value, processFormat().decimalSeparator) : std::string();
}

void TqvCurrencyField::SetAsString(const std::string& text) {
  int64_t value = 0;
  try {
    value = strToCurrency(text, processFormat().decimalSeparator);
  } catch (const EConvertError&) {
    failWith(kErrInvalidInteger, text);
  }
  SetAsCurrency(value);
}

// Currency is stored as a whole number scaled by 10000: 123400 reads as 12.34.
double TqvCurrencyField::GetAsFloat() { return static_cast<double>(GetAsCurrency()) / 10000.0; }
void TqvCurrencyField::SetAsFloat(double value) { SetAsCurrency(RoundedInt64(value * 10000.0)); }
// Example: stored 123456 is 12.3456, which rounds to 12.
int64_t TqvCurrencyField::GetAsLargeInt() { return RoundedInt64(static_cast<double>(GetAsCurrency()) / 10000.0); }
void TqvCurrencyField::SetAsLargeInt(int64_t value) { SetAsCurrency(RoundedInt64(static_cast<double>(value) * 10000.0)); }

int64_t TqvCurrencyField::GetAsCurrency() {
  bool present = false;
  return readAs<int64_t>(*this, present);
}

void TqvCurrencyField::SetAsCurrency(int64_t value) { SetData(&value); }
int32_t TqvCurrencyField::GetAsInteger() { return CheckedInt32(GetAsLargeInt()); }
// Widened before the multiply, so 300000 gives 3000000000 without a 32-bit overflow.
void TqvCurrencyField::SetAsInteger(int32_t value) { SetAsCurrency(int64_t{value} * 10000); }

void TqvCurrencyField::Clear() {
  SetAsCurrency(0);
  SetNull();
}

// Booleans.

std::string TqvBooleanField::GetAsString() {
  bool present = false;
  // Stored as a 16-bit number; any non-zero value reads as true.
  const int16_t value = readAs<int16_t>(*this, present);
  return present ? (value != 0 ? "T" : "F") : std::string();
}

void TqvBooleanField::SetAsString(const std::string& text) {
  if (text.empty()) {
    // An empty text stores false, not null.
    SetAsBoolean(false);
    return;
  }
  auto abbreviates = [&](const char* word) {
    // Accepts any case-blind prefix of the word: "f", "Fal" and "false" give false, "tRu" gives
    // true, "yes" fails.
    return text.size() <= std::strlen(word) && os::equalsIgnoringCase(text, std::string_view(word, text.size()));
  };
  if (abbreviates("FALSE")) SetAsBoolean(false);
  else if (abbreviates("TRUE")) SetAsBoolean(true);
  else failWith(kErrInvalidBoolean, text);
}

bool TqvBooleanField::GetAsBoolean() {
  bool present = false;
  return readAs<int16_t>(*this, present) != 0;
}

void TqvBooleanField::SetAsBoolean(bool value) {
  const int16_t stored = value ? 1 : 0;
  SetData(&stored);
}

void TqvBooleanField::Clear() {
  SetAsBoolean(false);
  SetNull();
}

// GUIDs.

std::string TqvGuidField::GetAsString() {
  TGuid value{};
  // No data gives an empty text; GetAsGuid gives a zero GUID instead.
  return GetData(value.data()) ? GuidToString(value) : std::string();
}

void TqvGuidField::SetAsString(const std::string& text) { SetAsGuid(StrToGuidDef(text)); }

TGuid TqvGuidField::GetAsGuid() {
  TGuid value{};
  GetData(value.data());
  return value;
}

void TqvGuidField::SetAsGuid(const TGuid& value) { SetData(value.data()); }
// Only the null mark is set; the stored bytes stay as they were.
void TqvGuidField::Clear() { SetNull(); }

// The column list.

TqvField* TqvFields::Add(uint8_t dataType) {
  // Numbered before it is added, so FieldNo is its 1-based position.
  const int32_t number = Count() + 1;
  std::unique_ptr<TqvField> field;
  switch (dataType) {
    case dtCurrency: field = std::make_unique<TqvCurrencyField>(this, number); break;
    case dtFloat: field = std::make_unique<TqvFloatField>(this, number); break;
    case dtDateTime: field = std::make_unique<TqvDateTimeField>(this, number); break;
    case dtLargeInt: field = std::make_unique<TqvInt64Field>(this, number); break;
    case dtInteger: field = std::make_unique<TqvIntegerField>(this, number); break;
    case dtBoolean: field = std::make_unique<TqvBooleanField>(this, number); break;
    case dtGuid: field = std::make_unique<TqvGuidField>(this, number); break;
    // Every type not listed above becomes a string column.
    default: field = std::make_unique<TqvStringField>(this, number); break;
  }
  field->DataType = dataType;
  items_.push_back(std::move(field));
  return items_.back().get();
}

// Matches the field name or search name without regard to case; the first column in order wins.
TqvField* TqvFields::FindField(const std::string& name) const {
  for (const auto& field : items_)
    if (os::equalsIgnoringCase(field->FieldName, name) || os::equalsIgnoringCase(field->SearchName, name))
      return field.get();
  return nullptr;
}

void TqvFields::Delete(int32_t i) {
  items_.erase(items_.begin() + i);
  // Columns after the deleted one move up, so all are numbered again.
  for (size_t k = 0; k < items_.size(); ++k) items_[k]->FieldNo = static_cast<int32_t>(k) + 1;
}

void TqvFields::Reorder(const std::vector<int32_t>& order) {
  std::vector<std::unique_ptr<TqvField>> reordered;
  reordered.reserve(order.size());
  // order lists old 0-based positions; at() throws on one out of range, and columns not listed are
  // destroyed when items_ is replaced.
  for (int32_t i : order) reordered.push_back(std::move(items_.at(static_cast<size_t>(i))));
  items_ = std::move(reordered);
  for (size_t i = 0; i < items_.size(); ++i) items_[i]->FieldNo = static_cast<int32_t>(i) + 1;
}

}  // namespace mxesql
