/*
 * Implements the parameter list. A base class has every typed accessor throw, and one subclass per
 * storage type overrides the accessors it can convert. A factory maps type codes to subclasses,
 * and the list owns them by unique_ptr and scans SQL text for references. Setters funnel into the
 * one setter that stores the value and clears IsNull; Clear calls it and then sets IsNull back.
 * Number and date texts use the owning list's Settings, or defaults when the parameter has no
 * list.
 */
#include "params.h"

#include <cmath>
#include <limits>

#include "os/code_page.h"
#include "convert_error.h"
#include "date_time.h"
#include "number_text.h"

namespace mxesql {

// Declared [[noreturn]], so the typed accessors below that only call it need no return statement.
void TKdbParam::wrongType() { throw EGeneralError("Incorrect parameter data type"); }
// A function-local static gives parameters with a null Params a default FormatSettings that
// outlives every call.
const FormatSettings& TKdbParam::settings() const {
  static const FormatSettings kDefaults;
  return Params ? Params->Settings : kDefaults;
}

void TKdbParam::SetAsString(const std::string&) { wrongType(); }
std::string TKdbParam::GetAsString() { wrongType(); }
double TKdbParam::GetAsFloat() { wrongType(); }
void TKdbParam::SetAsFloat(double) { wrongType(); }
double TKdbParam::GetAsDate() { wrongType(); }
void TKdbParam::SetAsDate(double) { wrongType(); }
double TKdbParam::GetAsDateTime() { wrongType(); }
void TKdbParam::SetAsDateTime(double) { wrongType(); }
std::string TKdbParam::GetAsBlob() { wrongType(); }
void TKdbParam::SetAsBlob(const std::string&) { wrongType(); }
int64_t TKdbParam::GetAsCurrency() { wrongType(); }
void TKdbParam::SetAsCurrency(int64_t) { wrongType(); }
int32_t TKdbParam::GetAsInteger() { wrongType(); }
void TKdbParam::SetAsInteger(int32_t) { wrongType(); }
int64_t TKdbParam::GetAsLargeInt() { wrongType(); }
void TKdbParam::SetAsLargeInt(int64_t) { wrongType(); }
bool TKdbParam::GetAsBoolean() { wrongType(); }
void TKdbParam::SetAsBoolean(bool) { wrongType(); }
TGuid TKdbParam::GetAsGuid() { wrongType(); }
void TKdbParam::SetAsGuid(const TGuid&) { wrongType(); }

// Goes through the virtual SetAsBlob, so only blob parameters accept it. A null buffer or a zero
// size stores an empty blob.
void TKdbParam::SetBlobData(const void* buffer, size_t size) {
  SetAsBlob(size == 0 || buffer == nullptr ? std::string() : std::string(static_cast<const char*>(buffer), size));
}

namespace {

// Truncates toward zero; a value outside the integer's range is refused.
template <typename T>
T truncated(double value) {
  // NaN fails both comparisons and is refused like an out-of-range value. The message shows the
  // value before truncation.
  const double t = std::trunc(value);
  if (!(t >= static_cast<double>(std::numeric_limits<T>::min()) &&
        t <= static_cast<double>(std::numeric_limits<T>::max())))
    throw EConvertError(floatToStr(value) + " does not fit an integer");
  return static_cast<T>(t);
}

class TKdbStringParam : public TKdbParam {
 public:
  explicit TKdbStringParam(TKdbParams* p) : TKdbParam(p, 1) {}
  // Each subclass's storing setter writes the value and then clears IsNull; the other setters
  // convert and call it.
  void SetAsString(const std::string& v) override { value_ = v, IsNull = false; }
  std::string GetAsString() override { return value_; }
  // The order matters: SetAsString sets IsNull to false, so IsNull must be set afterwards.
  void Clear() override { SetAsString({}), IsNull = true; }

 private:
  std::string value_;
};

class TKdbInt32Param : public TKdbParam {
 public:
  explicit TKdbInt32Param(TKdbParams* p) : TKdbParam(p, 2) {}
  void SetAsString(const std::string& v) override { SetAsInteger(strToInt(v)); }
  std::string GetAsString() override { return std::to_string(value_); }
  double GetAsFloat() override { return value_; }
  // Truncates toward zero, so 2.9 stores 2 and -2.9 stores -2. A value outside int32_t throws
  // EConvertError.
  void SetAsFloat(double v) override { SetAsInteger(truncated<int32_t>(v)); }
  int32_t GetAsInteger() override { return value_; }
  void SetAsInteger(int32_t v) override { value_ = v, IsNull = false; }
  int64_t GetAsLargeInt() override { return value_; }
  // Keeps only the low 32 bits, so 4294967297 stores 1 and 2147483648 stores -2147483648.
  void SetAsLargeInt(int64_t v) override { SetAsInteger(static_cast<int32_t>(static_cast<uint32_t>(v))); }
  void Clear() override { SetAsInteger(0), IsNull = true; }

 private:
  int32_t value_ = 0;
};

class TKdbInt64Param : public TKdbParam {
 public:
  explicit TKdbInt64Param(TKdbParams* p) : TKdbParam(p, 3) {}
  void SetAsString(const std::string& v) override { SetAsLargeInt(strToInt64(v)); }
  std::string GetAsString() override { return std::to_string(value_); }
  // An integer of 64 bits meets floats in comparisons and arithmetic.
  double GetAsFloat() override { return static_cast<double>(value_); }
  void SetAsFloat(double v) override { SetAsLargeInt(truncated<int64_t>(v)); }
  // Takes the low 32 bits, as the Int32 setter does, so a stored 4294967297 reads as 1.
  int32_t GetAsInteger() override { return static_cast<int32_t>(static_cast<uint32_t>(value_)); }
  void SetAsInteger(int32_t v) override { SetAsLargeInt(v); }
  int64_t GetAsLargeInt() override { return value_; }
  void SetAsLargeInt(int64_t v) override { value_ = v, IsNull = false; }
  void Clear() override { SetAsLargeInt(0), IsNull = true; }

 private:
  int64_t value_ = 0;
};

class TKdbCurrencyParam : public TKdbParam {
 public:
  explicit TKdbCurrencyParam(TKdbParams* p) : TKdbParam(p, 4) {}
  // The text goes through strToCurrency, so "1,5" with separator ',' stores 15000. Float accessors
  // are not overridden and throw.
  void SetAsString(const std::string& v) override { SetAsCurrency(strToCurrency(v, settings().decimalSeparator)); }
  std::string GetAsString() override { return currencyToStr(value_, settings().decimalSeparator); }
  int64_t GetAsCurrency() override { return value_; }
  void SetAsCurrency(int64_t v) override { value_ = v, IsNull = false; }
  void Clear() override { SetAsCurrency(0), IsNull = true; }

 private:
  int64_t value_ = 0;
};

class TKdbDoubleParam : public TKdbParam {
 public:
  explicit TKdbDoubleParam(TKdbParams* p) : TKdbParam(p, 5) {}
  void SetAsString(const std::string& v) override { SetAsFloat(strToFloat(v, settings().decimalSeparator)); }
  std::string GetAsString() override { return floatToStr(value_, settings().decimalSeparator); }
  double GetAsFloat() override { return value_; }
  void SetAsFloat(double v) override { value_ = v, IsNull = false; }
  // Truncates like the integer setters and throws EConvertError when the value does not fit, NaN
  // included.
  int32_t GetAsInteger() override { return truncated<int32_t>(value_); }
  void SetAsInteger(int32_t v) override { SetAsFloat(v); }
  int64_t GetAsLargeInt() override { return truncated<int64_t>(value_); }
  void SetAsLargeInt(int64_t v) override { SetAsFloat(static_cast<double>(v)); }
  void Clear() override { SetAsFloat(0), IsNull = true; }

 private:
  double value_ = 0;
};

class TKdbBooleanParam : public TKdbParam {
 public:
  explicit TKdbBooleanParam(TKdbParams* p) : TKdbParam(p, 6) {}
  // Only text that os::toUpper turns into "TRUE" stores true. Any other text, empty included,
  // stores false without an error.
  void SetAsString(const std::string& v) override { SetAsBoolean(os::toUpper(v) == "TRUE"); }
  std::string GetAsString() override { return value_ ? "True" : "False"; }
  bool GetAsBoolean() override { return value_; }
  void SetAsBoolean(bool v) override { value_ = v, IsNull = false; }
  void Clear() override { SetAsBoolean(false), IsNull = true; }

 private:
  bool value_ = false;
};

// Date and date-time parameters read and write their text as a date only.
class TKdbDateParam : public TKdbParam {
 public:
  // The date-time subclass passes 9 here, and DataType then decides which accessors below it
  // accepts.
  explicit TKdbDateParam(TKdbParams* p, uint8_t type = 7) : TKdbParam(p, type) {}
  void SetAsString(const std::string& v) override { store(strToDate(v, fs())); }
  std::string GetAsString() override { return dateToStr(value_, fs()); }
  double GetAsFloat() override { return value_; }
  void SetAsFloat(double v) override { store(v); }
  double GetAsDate() override {
    // A date-time parameter (DataType 9) inherits this class but is refused the date accessors,
    // while its float and string accessors still work.
    if (DataType != 7) wrongType();
    return value_;
  }
  void SetAsDate(double v) override {
    if (DataType != 7) wrongType();
    store(v);
  }
  void Clear() override { store(0), IsNull = true; }

 protected:
  void store(double v) { value_ = v, IsNull = false; }
  // Returned by value, so each text conversion builds its own settings object from the list's
  // settings.
  FormatSettings fs() const { return withShortDateFormat(settings(), settings().shortDateFormat); }
  double value_ = 0;
};

class TKdbDateTimeParam : public TKdbDateParam {
 public:
  explicit TKdbDateTimeParam(TKdbParams* p) : TKdbDateParam(p, 9) {}
  double GetAsDateTime() override { return value_; }
  void SetAsDateTime(double v) override { store(v); }
};

class TKdbBlobParam : public TKdbParam {
 public:
  explicit TKdbBlobParam(TKdbParams* p) : TKdbParam(p, 11) {}
  void SetAsString(const std::string& v) override { SetAsBlob(v); }
  std::string GetAsString() override { return value_; }
  std::string GetAsBlob() override { return value_; }
  void SetAsBlob(const std::string& v) override { value_ = v, IsNull = false; }
  void Clear() override { SetAsBlob({}), IsNull = true; }

 private:
  std::string value_;
};

class TKdbGuidParam : public TKdbParam {
 public:
  explicit TKdbGuidParam(TKdbParams* p) : TKdbParam(p, 14) {}
  void SetAsString(const std::string& v) override { SetAsGuid(StringToGuid(v)); }
  // The text from GuidToString is wrapped in single quotes.
  std::string GetAsString() override { return "'" + GuidToString(value_) + "'"; }
  TGuid GetAsGuid() override { return value_; }
  void SetAsGuid(const TGuid& v) override { value_ = v, IsNull = false; }
  void Clear() override { IsNull = true; }  // the bytes are kept

 private:
  TGuid value_{};
};

// The subclass fixes DataType, so codes 10 and 12 give parameters whose DataType reads 1 and 11.
// An unknown code throws before the list is touched, so nothing is appended.
std::unique_ptr<TKdbParam> makeParam(TKdbParams* owner, uint8_t type) {
  switch (type) {
    case 1:
    case 10: return std::make_unique<TKdbStringParam>(owner);
    case 2: return std::make_unique<TKdbInt32Param>(owner);
    case 3: return std::make_unique<TKdbInt64Param>(owner);
    case 4: return std::make_unique<TKdbCurrencyParam>(owner);
    case 5: return std::make_unique<TKdbDoubleParam>(owner);
    case 6: return std::make_unique<TKdbBooleanParam>(owner);
    case 7: return std::make_unique<TKdbDateParam>(owner);
    case 9: return std::make_unique<TKdbDateTimeParam>(owner);
    case 11:
    case 12: return std::make_unique<TKdbBlobParam>(owner);
    case 14: return std::make_unique<TKdbGuidParam>(owner);
    default: throw EGeneralError("Unsupported parameter data type: " + std::to_string(type));
  }
}

// Single quote and backtick toggle one shared state, so either character ends a stretch opened by
// the other.
bool isQuote(char c) { return c == '\'' || c == '`'; }
// Tab is not among these, so a name followed by a tab runs on to the next listed delimiter.
bool endsName(char c) { return c == ' ' || c == ',' || c == ';' || c == ')' || c == '\r' || c == '\n'; }

}  // namespace

// Each of these three builds on the next: CreateParamOfType appends the parameter, CreateParam
// names it, then AddParam sets its kind.
TKdbParam* TKdbParams::AddParam(uint8_t dataType, const std::string& name, uint8_t kind) {
  TKdbParam* p = CreateParam(dataType, name);
  p->Kind = kind;
  return p;
}

TKdbParam* TKdbParams::CreateParam(uint8_t dataType, const std::string& name) {
  TKdbParam* p = CreateParamOfType(dataType);
  p->Name = name;
  return p;
}

TKdbParam* TKdbParams::CreateParamOfType(uint8_t dataType) {
  items_.push_back(makeParam(this, dataType));
  return items_.back().get();
}

// Matches by name, not by pointer, so the erased entry is the first one named like param, possibly
// another object. Erasing frees it and leaves pointers to it dangling.
void TKdbParams::RemoveParam(const TKdbParam* param) {
  if (param == nullptr) return;
  const int32_t i = IndexOf(param->Name);
  if (i >= 0) items_.erase(items_.begin() + i);
}

// A linear scan with a case-insensitive compare. The first match wins, so a duplicate name hides
// the later entries.
int32_t TKdbParams::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (os::equalsIgnoringCase(items_[i]->Name, name)) return static_cast<int32_t>(i);
  return -1;
}

TKdbParam* TKdbParams::FindParam(const std::string& name) const {
  const int32_t i = IndexOf(name);
  return i < 0 ? nullptr : items_[static_cast<size_t>(i)].get();
}

TKdbParam* TKdbParams::ParamByName(const std::string& name) const {
  TKdbParam* p = FindParam(name);
  if (p == nullptr) throw EGeneralError("param not found");
  return p;
}

std::string TKdbParams::ParseSQL(const std::string& sql, bool doCreate) {
  if (doCreate) Clear();
  std::string out;
  // The output is never longer than the input, because a reference shrinks to one character and
  // "::" to one, so a single reservation suffices.
  out.reserve(sql.size());
  bool quoted = false;
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    // The quote character itself is copied. Inside quotes, colons, "::" included, pass through
    // unchanged.
    if (isQuote(c)) {
      quoted = !quoted;
      out += c;
      ++i;
      continue;
    }
    if (quoted || c != ':') {
      out += c;
      ++i;
      continue;
    }
    // An escaped colon outside quotes: "a::int" becomes "a:int" and no parameter is made.
    if (i + 1 < sql.size() && sql[i + 1] == ':') {
      out += ':';
      i += 2;
      continue;
    }
    // A reference: the name runs to a delimiter outside its own quotes.
    size_t end = i + 1;
    bool inName = false;
    while (end < sql.size()) {
      if (isQuote(sql[end])) inName = !inName;
      else if (!inName && endsName(sql[end])) break;
      ++end;
    }
    // In "a = :x, b = :'my name')" the names are x and my name. A colon directly before a
    // delimiter gives an empty name, which still counts as a reference.
    std::string name = sql.substr(i + 1, end - i - 1);
    if (!name.empty() && isQuote(name.front())) {
      name.erase(0, 1);
      if (!name.empty() && isQuote(name.back())) name.pop_back();
    }
    // Every reference becomes a string parameter (type 1). Without doCreate the list is left
    // untouched and only the text is rewritten.
    if (doCreate) CreateParam(1, name);
    out += '\x01';
    // Resumes at the delimiter, which is copied on the next pass. A name not followed by a
    // delimiter runs to the end of the text.
    i = end;
  }
  return out;
}

}  // namespace mxesql
