/*
 * Typed field objects read and write one column's raw value through their dataset and convert it
 * to and from text, integers, floats, booleans, dates, variants and blobs. Each accessor packs or
 * unpacks a native buffer and passes it to GetData or SetData, which forward to the dataset's
 * GetFieldData or SetFieldData. The buffer is int16 for smallint and boolean, int32 for integer, a
 * day number or milliseconds since midnight for date and time, and double milliseconds for
 * date-time. A false GetData result means null. While Validate runs, GetData reads the pending
 * buffer instead of the dataset.
 */
#include "vcl/fields.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "vcl/dataset.h"
#include "vcl/exceptions.h"
#include "vcl/numbers.h"

namespace vcl {
namespace {

// Every text parser below throws through this function, quoting the rejected text, e.g. 'x' is not
// a valid integer value.
[[noreturn]] void invalidValue(std::string_view text, const char* kind) {
  throw EConvertError("'" + std::string(text) + "' is not a valid " + kind + " value");
}

// Drops the millisecond remainder; e.g. 45'296'789 gives 12 hours, 34 minutes and 56 seconds,
// printed as 12:34:56.
std::string timeText(int32_t milliseconds) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", milliseconds / 3'600'000, milliseconds / 60'000 % 60,
                milliseconds / 1000 % 60);
  return text;
}

// "hh:mm" or "hh:mm:ss" as milliseconds since midnight.
bool tryTimeOfDay(std::string_view text, int32_t& milliseconds) {
  // Parts start at zero, so a text with only hh:mm leaves the seconds at 0.
  int parts[3] = {0, 0, 0};
  int count = 0;
  size_t start = 0;
  // The loop runs one step past the end so that the last segment is parsed as if a colon followed
  // it.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ':') {
      int64_t value = 0;
      // A fourth segment, an empty or non-numeric segment such as the middle of "12::30", or a
      // negative part rejects the whole text.
      if (count == 3 || !TryStrToInt(text.substr(start, i - start), value) || value < 0) return false;
      parts[count++] = int(value);
      start = i + 1;
    }
  }
  // A lone hour such as "12" is refused; e.g. "08:30" passes and gives (8*60+30)*60*1000 =
  // 30'600'000.
  if (count < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return false;
  milliseconds = ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000;
  return true;
}

}  // namespace

TField::TField(TFieldType type, std::string fieldName, int size)
    : fieldName_(std::move(fieldName)), dataType_(type), size_(size) {}

// Returns false for null. While Validate has set validatingActive_, the pending buffer stands in
// for the record: a null pending value reads as null, and otherwise DataSize bytes are copied out.
// A null buffer only asks whether a value exists, which is how IsNull works.
bool TField::GetData(void* buffer) const {
  if (validatingActive_) {
    if (validating_ == nullptr) return false;
    if (buffer != nullptr) std::memcpy(buffer, validating_, size_t(DataSize()));
    return true;
  }
  // A field with no dataset always reads as null.
  if (dataSet_ == nullptr) return false;
  return dataSet_->GetFieldData(const_cast<TField*>(this), buffer);
}

void TField::SetData(const void* buffer) {
  // Writing without a dataset is an error, unlike reading, which just reports null.
  if (dataSet_ == nullptr) throw EDatabaseError("Field '" + fieldName_ + "' has no dataset");
  dataSet_->SetFieldData(this, buffer);
}

// The flag is reset on both the normal and the throwing path, so later reads go back to the
// dataset. A handler rejects the value by throwing, and the exception reaches the caller.
void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  validating_ = buffer;
  validatingActive_ = true;
  try {
    OnValidate(*this);
  } catch (...) {
    validatingActive_ = false;
    throw;
  }
  validatingActive_ = false;
}

void TField::Change() {
  if (OnChange) OnChange(*this);
}

// Passes a null buffer, so no bytes are copied and only the presence of a value is tested.
bool TField::IsNull() const { return !GetData(nullptr); }

// A null buffer passed to SetData is how every subclass stores null.
void TField::Clear() { SetData(nullptr); }

void TField::AccessError(const char* typeName) const {
  throw EDatabaseError("Cannot access field '" + fieldName_ + "' as type " + typeName);
}

// Each base accessor reports the field name and the requested type through AccessError, and
// subclasses override only the conversions their storage supports.
std::string TField::AsString() const { AccessError("String"); }
void TField::SetAsString(std::string_view) { AccessError("String"); }
int64_t TField::AsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(int64_t) { AccessError("Integer"); }
double TField::AsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
TDateTime TField::AsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }
Variant TField::AsVariant() const { AccessError("Variant"); }
void TField::SetAsVariant(const Variant&) { AccessError("Variant"); }

void TField::SetFromVariantText(const Variant& value) {
  // Strings go through the field's own text parser and integers through SetAsInteger. Every other
  // non-null kind goes through Variant::AsFloat, so booleans arrive as -1 or 0, date-times as
  // their day value, and arrays throw EConvertError.
  if (value.IsNull()) Clear();
  else if (value.kind() == Variant::Kind::String) SetAsString(value.AsString());
  else if (value.kind() == Variant::Kind::Integer) SetAsInteger(value.AsInteger());
  else SetAsFloat(value.AsFloat());
}

// --- String

std::string TStringField::AsString() const {
  // The buffer is zero-filled and strnlen is bounded by Size, so a value that fills all Size bytes
  // with no terminator still ends at Size.
  std::vector<char> buffer(size_t(DataSize()), '\0');
  if (!GetData(buffer.data())) return {};
  return std::string(buffer.data(), strnlen(buffer.data(), size_t(Size())));
}

void TStringField::SetAsString(std::string_view value) {
  std::vector<char> buffer(size_t(DataSize()), '\0');
  // At most Size bytes are copied and the rest stay zero, so with size 5 the text "abcdefgh" is
  // stored as "abcde".
  std::memcpy(buffer.data(), value.data(), std::min(value.size(), size_t(Size())));
  SetData(buffer.data());
}

int64_t TStringField::AsInteger() const {
  const std::string text = AsString();
  int64_t value = 0;
  // A null or blank value has no digits and also throws EConvertError.
  if (!TryStrToInt(text, value)) invalidValue(text, "integer");
  return value;
}

double TStringField::AsFloat() const {
  const std::string text = AsString();
  double value = 0;
  if (!TryStrToFloat(text, value)) invalidValue(text, "floating point");
  return value;
}

void TStringField::SetAsFloat(double value) { SetAsString(FloatToStr(value)); }

// Only the first non-blank character counts, so "yes" is true. A blank or null value is false, and
// "0" throws.
bool TStringField::AsBoolean() const {
  const std::string text(TrimBlanks(AsString()));
  if (text.empty()) return false;
  const char c = text[0];
  if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return true;
  if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return false;
  invalidValue(text, "boolean");
}

TDateTime TStringField::AsDateTime() const { return StrToDate(AsString()); }

void TStringField::SetAsDateTime(TDateTime value) { SetAsString(DateToStr(value)); }

Variant TStringField::AsVariant() const { return IsNull() ? Variant() : Variant(AsString()); }

// --- Numbers

std::string TNumericField::DisplayText() const {
  // With no DisplayFormat the plain text is shown; otherwise the float is formatted, e.g. format
  // "0.00" turns 2.5 into "2.50".
  if (IsNull()) return {};
  if (DisplayFormat.empty()) return AsString();
  return FormatFloat(DisplayFormat, AsFloat());
}

// Numeric fields take variants through the text path, so Variant("2.5") reaches the field's
// SetAsString.
void TNumericField::SetAsVariant(const Variant& value) { SetFromVariantText(value); }

int64_t TIntegerField::minValue() const {
  // The allowed range follows the storage width: -32768 to 32767 for smallint and the int32 limits
  // otherwise.
  return DataType() == TFieldType::ftSmallint ? std::numeric_limits<int16_t>::min()
                                              : std::numeric_limits<int32_t>::min();
}

int64_t TIntegerField::maxValue() const {
  return DataType() == TFieldType::ftSmallint ? std::numeric_limits<int16_t>::max()
                                              : std::numeric_limits<int32_t>::max();
}

// The width read must match the width written in SetAsInteger; a null value reads as 0.
int64_t TIntegerField::AsInteger() const {
  if (DataType() == TFieldType::ftSmallint) {
    int16_t value = 0;
    return GetData(&value) ? value : 0;
  }
  int32_t value = 0;
  return GetData(&value) ? value : 0;
}

std::string TIntegerField::AsString() const { return IsNull() ? std::string() : std::to_string(AsInteger()); }

void TIntegerField::SetAsString(std::string_view value) {
  // Blank text clears the field to null rather than storing zero.
  if (TrimBlanks(value).empty()) return Clear();
  int64_t number = 0;
  if (!TryStrToInt(value, number)) invalidValue(value, "integer");
  SetAsInteger(number);
}

void TIntegerField::SetAsInteger(int64_t value) {
  // The range is checked before narrowing, so the cast below never wraps; e.g. 40000 on a smallint
  // throws EDatabaseError.
  if (value < minValue() || value > maxValue()) {
    throw EDatabaseError(std::to_string(value) + " is not a valid value for field '" + FieldName() +
                         "'. The allowed range is " + std::to_string(minValue()) + " to " +
                         std::to_string(maxValue()));
  }
  if (DataType() == TFieldType::ftSmallint) {
    const int16_t native = int16_t(value);
    SetData(&native);
  } else {
    const int32_t native = int32_t(value);
    SetData(&native);
  }
}

void TIntegerField::SetAsFloat(double value) {
  // NaN and infinity are refused before llround, which rounds halves away from zero: 2.5 gives 3
  // and -2.5 gives -3.
  if (!std::isfinite(value)) throw EDatabaseError("Invalid value for field '" + FieldName() + "'");
  SetAsInteger(int64_t(std::llround(value)));
}

Variant TIntegerField::AsVariant() const { return IsNull() ? Variant() : Variant(AsInteger()); }

double TFloatField::AsFloat() const {
  double value = 0;
  // A null value reads as 0.
  return GetData(&value) ? value : 0;
}

std::string TFloatField::AsString() const { return IsNull() ? std::string() : FloatToStr(AsFloat()); }

void TFloatField::SetAsString(std::string_view value) {
  if (TrimBlanks(value).empty()) return Clear();
  double number = 0;
  if (!TryStrToFloat(value, number)) invalidValue(value, "floating point");
  SetAsFloat(number);
}

// Rounds halves away from zero, as Variant::AsInteger does.
int64_t TFloatField::AsInteger() const { return int64_t(std::llround(AsFloat())); }

// Only finite values are ever stored.
void TFloatField::SetAsFloat(double value) {
  if (!std::isfinite(value)) throw EDatabaseError("Invalid value for field '" + FieldName() + "'");
  SetData(&value);
}

Variant TFloatField::AsVariant() const { return IsNull() ? Variant() : Variant(AsFloat()); }

// --- Boolean

bool TBooleanField::AsBoolean() const {
  int16_t value = 0;
  // Any nonzero int16 reads as true, and null reads as false.
  return GetData(&value) && value != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
  // True is stored as -1, matching Variant::AsInteger for true.
  const int16_t native = value ? -1 : 0;
  SetData(&native);
}

std::string TBooleanField::AsString() const {
  if (IsNull()) return {};
  return AsBoolean() ? "True" : "False";
}

void TBooleanField::SetAsString(std::string_view value) {
  // Uses the same first-character rule as TStringField::AsBoolean, except that blank text clears
  // the field instead of meaning false.
  const std::string_view text = TrimBlanks(value);
  if (text.empty()) return Clear();
  const char c = text[0];
  if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return SetAsBoolean(true);
  if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return SetAsBoolean(false);
  invalidValue(text, "boolean");
}

Variant TBooleanField::AsVariant() const { return IsNull() ? Variant() : Variant(AsBoolean()); }

void TBooleanField::SetAsVariant(const Variant& value) {
  if (value.IsNull()) return Clear();
  // Text uses the first-character rule, and other kinds use Variant::AsBoolean, so integer 2
  // becomes true.
  if (value.kind() == Variant::Kind::String) return SetAsString(value.AsString());
  SetAsBoolean(value.AsBoolean());
}

// --- Dates and times

TDateTime TDateTimeField::AsDateTime() const {
  // The storage depends on the type, and a null value reads as 0 in every branch.
  switch (DataType()) {
    case TFieldType::ftDate: {
      int32_t day = 0;
      return GetData(&day) ? DayNumberToDateTime(day) : 0;
    }
    case TFieldType::ftTime: {
      int32_t milliseconds = 0;
      // A time becomes a fraction of a day; e.g. noon, half of MSecsPerDay, gives 0.5.
      return GetData(&milliseconds) ? milliseconds / double(MSecsPerDay) : 0;
    }
    default: {
      double milliseconds = 0;
      if (!GetData(&milliseconds)) return 0;
      // Flooring splits the total into whole days and a remainder that is never negative; e.g. a
      // quarter of a day before day zero gives day number -1 plus 0.75.
      const double days = std::floor(milliseconds / MSecsPerDay);
      return DayNumberToDateTime(int32_t(days)) + (milliseconds - days * MSecsPerDay) / MSecsPerDay;
    }
  }
}

void TDateTimeField::SetAsDateTime(TDateTime value) {
  switch (DataType()) {
    case TFieldType::ftDate: {
      const int32_t day = DateTimeToDayNumber(value);
      return SetData(&day);
    }
    case TFieldType::ftTime: {
      const int32_t milliseconds = DateTimeToTimeOfDay(value);
      return SetData(&milliseconds);
    }
    default: {
      // This is the inverse of the default branch of AsDateTime: day number times MSecsPerDay,
      // plus the time of day.
      const double milliseconds = double(DateTimeToDayNumber(value)) * MSecsPerDay + DateTimeToTimeOfDay(value);
      return SetData(&milliseconds);
    }
  }
}

std::string TDateTimeField::AsString() const {
  if (IsNull()) return {};
  const TDateTime value = AsDateTime();
  // Time fields show only hh:mm:ss, and date fields only the date. Date-time fields append the
  // time only when it is nonzero, so midnight prints as a bare date.
  if (DataType() == TFieldType::ftTime) return timeText(DateTimeToTimeOfDay(value));
  std::string text = DateToStr(value);
  if (DataType() == TFieldType::ftDateTime && DateTimeToTimeOfDay(value) != 0)
    text += " " + timeText(DateTimeToTimeOfDay(value));
  return text;
}

void TDateTimeField::SetAsString(std::string_view value) {
  const std::string_view text = TrimBlanks(value);
  if (text.empty()) return Clear();
  // Time fields accept only hh:mm or hh:mm:ss and store that as a fraction of a day.
  if (DataType() == TFieldType::ftTime) {
    int32_t milliseconds = 0;
    if (!tryTimeOfDay(text, milliseconds)) invalidValue(text, "time");
    return SetAsDateTime(milliseconds / double(MSecsPerDay));
  }
  // The date part runs up to the first blank, and substr with npos takes the whole text when there
  // is no blank.
  const size_t blank = text.find(' ');
  TDateTime date = StrToDate(text.substr(0, blank));
  if (blank != std::string_view::npos) {
    int32_t milliseconds = 0;
    // The error quotes the whole text, not just the time part.
    if (!tryTimeOfDay(TrimBlanks(text.substr(blank)), milliseconds)) invalidValue(text, "date and time");
    date += milliseconds / double(MSecsPerDay);
  }
  SetAsDateTime(date);
}

// FromDateTime keeps the variant's kind as DateTime rather than Float.
Variant TDateTimeField::AsVariant() const { return IsNull() ? Variant() : Variant::FromDateTime(AsDateTime()); }

void TDateTimeField::SetAsVariant(const Variant& value) {
  if (value.IsNull()) return Clear();
  // Text is parsed as a date. Other kinds go through Variant::AsDateTime, where numbers are taken
  // as date values directly.
  if (value.kind() == Variant::Kind::String) return SetAsString(value.AsString());
  SetAsDateTime(value.AsDateTime());
}

// --- Bytes

std::string TBytesField::AsString() const {
  // All Size bytes are returned, including zero bytes, while a null value gives an empty string.
  std::string bytes(size_t(Size()), '\0');
  return GetData(bytes.data()) ? bytes : std::string();
}

void TBytesField::SetAsString(std::string_view value) {
  // Shorter input is zero-padded and longer input is cut to Size.
  std::string bytes(size_t(Size()), '\0');
  std::memcpy(bytes.data(), value.data(), std::min(value.size(), bytes.size()));
  SetData(bytes.data());
}

Variant TBytesField::AsVariant() const { return IsNull() ? Variant() : Variant(AsString()); }

// --- Blobs

std::string TBlobField::AsString() const {
  // With no dataset the blob reads as empty. Otherwise the read starts from position 0, so the
  // whole blob is returned.
  if (DataSet() == nullptr) return {};
  std::unique_ptr<TBlobStream> stream = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), TBlobStreamMode::bmRead);
  stream->SetPosition(0);
  return stream->ReadAll();
}

void TBlobField::SetAsString(std::string_view value) {
  if (DataSet() == nullptr) throw EDatabaseError("Field '" + FieldName() + "' has no dataset");
  std::unique_ptr<TBlobStream> stream = DataSet()->CreateBlobStream(this, TBlobStreamMode::bmWrite);
  // Finish is reached only after the whole value is written; if WriteBuffer throws, it is skipped.
  stream->WriteBuffer(value.data(), int64_t(value.size()));
  stream->Finish();
}

Variant TBlobField::AsVariant() const { return IsNull() ? Variant() : Variant(AsString()); }

void TBlobField::LoadFromStream(TStream& source) {
  if (DataSet() == nullptr) throw EDatabaseError("Field '" + FieldName() + "' has no dataset");
  std::unique_ptr<TBlobStream> stream = DataSet()->CreateBlobStream(this, TBlobStreamMode::bmWrite);
  // A count of 0 makes CopyFrom rewind the source and copy all of it.
  stream->CopyFrom(source, 0);
  stream->Finish();
}

void TBlobField::SaveToStream(TStream& target) const {
  // Goes through AsString, so a field with no dataset writes nothing.
  const std::string bytes = AsString();
  target.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

std::unique_ptr<TField> CreateFieldOfType(TFieldType type, std::string fieldName, int size) {
  // Only string and bytes fields take the size; ftUnknown, and any value not listed, yields
  // nullptr.
  switch (type) {
    case TFieldType::ftString: return std::make_unique<TStringField>(std::move(fieldName), size);
    case TFieldType::ftSmallint: return std::make_unique<TSmallintField>(std::move(fieldName));
    case TFieldType::ftInteger: return std::make_unique<TIntegerField>(std::move(fieldName));
    case TFieldType::ftBoolean: return std::make_unique<TBooleanField>(std::move(fieldName));
    case TFieldType::ftFloat: return std::make_unique<TFloatField>(std::move(fieldName));
    case TFieldType::ftCurrency: return std::make_unique<TCurrencyField>(std::move(fieldName));
    case TFieldType::ftDate: return std::make_unique<TDateField>(std::move(fieldName));
    case TFieldType::ftTime: return std::make_unique<TTimeField>(std::move(fieldName));
    case TFieldType::ftDateTime: return std::make_unique<TDateTimeField>(std::move(fieldName));
    case TFieldType::ftBytes: return std::make_unique<TBytesField>(std::move(fieldName), size);
    case TFieldType::ftBlob: return std::make_unique<TBlobField>(std::move(fieldName));
    case TFieldType::ftMemo: return std::make_unique<TMemoField>(std::move(fieldName));
    case TFieldType::ftGraphic: return std::make_unique<TGraphicField>(std::move(fieldName));
    case TFieldType::ftUnknown: break;
  }
  return nullptr;
}

}  // namespace vcl
