#include "mxe_table.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "convert_error.h"
#include "date_time.h"
#include "errors.h"
#include "engine/mxe_engine.h"
#include "mxe_memory_index.h"
#include "number_range.h"
#include "number_text.h"
#include "os/code_page.h"
#include "os/endian.h"
#include "packed_digits.h"

namespace mxesql {

namespace zr = vantor::zr;

namespace {

constexpr int32_t kErrLock = 116;
constexpr int32_t kErrRead = 119;
constexpr int32_t kErrWrite = 121;
constexpr int32_t kErrOpenTable = 590;
constexpr int32_t kErrWhereFilter = 592;
constexpr int16_t kLogicalResult = 3;  // zr_EvalTest's type of a logical expression

// FoxPro's binary fields: I of four bytes, B, Y and T of eight. The B field
// of other formats refers to binary data in the memo file (ten digits).
BinaryKind binaryKindOf(char letter, int32_t width) {
  switch (letter) {
    case 'I': return width == 4 ? BinaryKind::kInteger : BinaryKind::kNone;
    case 'B': return width == 8 ? BinaryKind::kDouble : BinaryKind::kNone;
    case 'Y': return width == 8 ? BinaryKind::kCurrency : BinaryKind::kNone;
    case 'T': return width == 8 ? BinaryKind::kDateTime : BinaryKind::kNone;
    default: return BinaryKind::kNone;
  }
}

uint8_t fieldTypeOfLetter(char letter, int32_t width, int32_t decimals) {
  switch (binaryKindOf(letter, width)) {
    case BinaryKind::kDouble: return ftFloat;
    case BinaryKind::kCurrency: return ftCurrency;
    case BinaryKind::kDateTime: return ftDateTime;
    default: break;
  }
  switch (letter) {
    case 'B':
    case 'G': return ftBlob;
    case 'C': return ftCharacter;
    case 'D': return ftDate;
    case 'F':
    case 'N':
      if (decimals > 0) return ftFloat;
      return width <= 9 ? ftInteger : ftFloat;
    case 'I': return ftInteger;
    case 'L': return ftLogical;
    case 'M': return ftMemo;
    case 'P': return ftPicture;
    default: return ftOther;
  }
}

std::string_view trimmedRight(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

std::string_view trimmedBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// True when the first `size` bytes of `image` could be the phantom record's:
// blanks, and zeros where a field is stored in binary (a Visual FoxPro
// table's numbers and memo references, its null flags). Only such an image
// asks the engine whether the area stands past the end.
bool imageMayBePhantom(const uint8_t* image, size_t size) {
  for (; size > 0; ++image, --size)
    if (*image != ' ' && *image != 0) return false;
  return true;
}

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// A number of at most 15 digits with at most one decimal point, read as
// digits / 10^decimals: both are exact doubles and the division is rounded
// once, so the value is the nearest double to the text, as the full
// conversion gives it. False for any other text.
bool parseShortDecimal(std::string_view text, double& value) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  int64_t digits = 0;
  int count = 0, decimals = 0;
  bool point = false;
  for (const char c : text) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      if (++count > 15) return false;
      digits = digits * 10 + (c - '0');
      if (point) ++decimals;
    } else {
      return false;
    }
  }
  if (count == 0) return false;
  const double magnitude = static_cast<double>(digits) / kPowersOfTen[decimals];
  value = negative ? -magnitude : magnitude;
  return true;
}

// The value of a numeric field's text; false when the text is not a plain
// decimal number (then the engine is asked instead).
bool parseFieldNumber(std::string_view text, double& value) {
  text = trimmedBlanks(text);
  if (text.empty()) {
    value = 0;
    return true;
  }
  if (text.front() == '+') text.remove_prefix(1);
  if (parseShortDecimal(text, value)) return true;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool parseFieldInteger(std::string_view text, int32_t& value) {
  text = trimmedBlanks(text);
  if (text.empty()) {
    value = 0;
    return true;
  }
  if (text.front() == '+') text.remove_prefix(1);
  // Up to nine digits cannot overflow: read in one pass, the usual case of
  // every record; a longer number is left to the full conversion's checks.
  const bool negative = !text.empty() && text.front() == '-';
  const std::string_view digits = negative ? text.substr(1) : text;
  if (!digits.empty() && digits.size() <= 9) {
    int32_t number = 0;
    for (const char c : digits) {
      const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
      if (digit > 9) return false;
      number = number * 10 + static_cast<int32_t>(digit);
    }
    value = negative ? -number : number;
    return true;
  }
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// A two- or four-digit part of a stored date; 0 when it is no number.
int32_t datePart(std::string_view text) {
  int32_t value = 0;
  return tryStrToInt(text, value) ? value : 0;
}

std::string copyText(const char* text) { return text == nullptr ? std::string() : std::string(text); }

std::string takeMemo(char* memo) {
  if (memo == nullptr) return {};
  std::string text(memo);
  zr::zr_MemDealloc(memo);
  return text;
}

// The engine reads a memo it could not read as an empty one: only its report
// tells. A read checked so raises the read error with that report.
class MemoReadChecked {
 public:
  explicit MemoReadChecked(const std::string& table) : table_(table), before_(EngineErrors::instance().Count()) {}
  void check() const {
    if (EngineErrors::instance().AnyBesidesLockRefusal(before_)) RaiseQueryError(kErrRead, table_);
  }

 private:
  const std::string& table_;
  size_t before_;
};

}  // namespace

bool IsYes(const std::string& text) { return text == "Y"; }

TMxeTable::TMxeTable(TTableStore* database, bool readOnly, bool exclusive, const std::string& fileName)
    : TSQLBaseTable(database, readOnly, exclusive, fileName) {
  Initialize(fileName);
}

TMxeTable::~TMxeTable() {
  try {
    if (Active) CloseTable();
  } catch (...) {
    // A table that cannot be closed any more is forgotten.
  }
}

void TMxeTable::select() {
  const int16_t selected = selectLeavingQuery();
  if (queryLeftOn_) liftLeftQuery(selected);
}

int16_t TMxeTable::selectLeavingQuery() {
  onFirstAfterQuery_ = false;
  eofKnown_ = false;
  return zr::zr_Select(static_cast<int16_t>(WorkArea));
}

void TMxeTable::liftLeftQuery(int16_t selected) {
  queryLeftOn_ = false;
  // Only on the table's own work area; a closed one took its query along.
  if (WorkArea > 0 && selected == WorkArea) zr::zr_Query("");
}

bool TMxeTable::queriesAddUp() { return zr::zr_SysProp(ZR_SYSPROP_GET_ADDITIVE, nullptr) != 0; }

uint8_t* TMxeTable::GetRecordBuffer() {
  select();
  zr::zr_GetRecord(RecordBuffer.data());
  ++BufferGeneration;
  return RecordBuffer.data();
}

void TMxeTable::InitRecordLayout(int32_t) {
  select();
  Fields.clear();
  slots_.clear();
  fieldNumbers_.clear();
  const int32_t imageSize = zr::zr_RecSize() + 1;  // the deletion mark, then the fields
  const int16_t count = zr::zr_FieldCount();
  for (int16_t n = 1; n <= count; ++n) {
    auto info = std::make_unique<TFieldInfo>();
    info->FieldName = copyText(zr::zr_FieldName(n));
    const char* name = info->FieldName.c_str();
    // 1-based in the record image, whose deletion mark RecordBuffer holds at byte 0.
    info->Offset = zr::zr_FieldOffset(name) - 1;
    info->Width = zr::zr_FieldWidth(name);
    info->Decimals = zr::zr_FieldDecimals(name);
    info->Size = info->Width;
    info->FieldTypeLetter = copyText(zr::zr_FieldType(name)).substr(0, 1);
    const char letter = info->FieldTypeLetter.empty() ? ' ' : info->FieldTypeLetter[0];
    info->FieldType = fieldTypeOfLetter(letter, info->Width, info->Decimals);
    FieldSlot field;
    field.Offset = static_cast<size_t>(std::max(info->Offset, 0));
    field.Width = static_cast<size_t>(std::max(info->Size, 0));
    field.Type = info->FieldType;
    field.Numeric = letter == 'N' || letter == 'F';
    field.Binary = binaryKindOf(letter, info->Width);
    field.FixedText = letter == 'C' || letter == 'N' || letter == 'F' || letter == 'D' || letter == 'L' ||
                      field.Binary != BinaryKind::kNone;
    field.WholeNumber = (field.Numeric || field.Binary == BinaryKind::kInteger) && field.Type == ftInteger;
    // A field of up to eight bytes with eight bytes of the image up to its
    // end is read as one word.
    field.Packed = field.Numeric && field.Width >= 1 && field.Width <= 8 && field.Offset + field.Width >= 8 &&
                   field.Offset + field.Width <= static_cast<size_t>(std::max(imageSize, 0));
    field.Before = field.Width >= 8 ? 0 : (uint64_t{1} << (8 * (8 - field.Width))) - 1;
    // At most eight digits before the point and seven after it: the value
    // is their fifteen digits over a power of ten, as decodeText reads it.
    // A ninth place before the point is read as a blank only.
    const int32_t wholeWidth = info->Width - info->Decimals - 1;
    field.PointPacked = field.Numeric && info->Decimals >= 1 && info->Decimals <= 7 && wholeWidth >= 1 &&
                        wholeWidth <= 9 && field.Offset + static_cast<size_t>(wholeWidth) >= 8 && field.Offset >= 1 &&
                        field.Offset + field.Width <= static_cast<size_t>(std::max(imageSize, 0));
    if (field.PointPacked) {
      field.Decimals = static_cast<uint8_t>(info->Decimals);
      field.WholeBefore = wholeWidth >= 8 ? 0 : (uint64_t{1} << (8 * (8 - wholeWidth))) - 1;
      field.PlacesBefore = (uint64_t{1} << (8 * (8 - info->Decimals))) - 1;
    }
    slots_.push_back(field);
    fieldNumbers_.push_back(std::to_string(n));
    AddFieldInfo(std::move(info));
  }
  loadIndexList();
  recordSize_ = static_cast<size_t>(std::max(imageSize - 1, 0));
  TSQLBaseTable::InitRecordLayout(imageSize);
}

void TMxeTable::FreeRecordLayout() {
  slots_.clear();
  fieldNumbers_.clear();
  recordSize_ = 0;
  TSQLBaseTable::FreeRecordLayout();
}

void TMxeTable::loadIndexList() {
  forgetSeekTag();
  select();
  IndexList.Clear();
  const int16_t order = zr::zr_TagArea(nullptr);
  const int16_t count = zr::zr_TagCount();
  if (count > 0) {
    std::vector<ZR_TAGINFO> tags(static_cast<size_t>(count));
    ZR_TAGSINFO info{count, tags.data()};
    if (zr::zr_TagInfo(&info) != 0) {
      for (const ZR_TAGINFO& tag : tags) {
        TIndexItem* item = IndexList.Add();
        item->Active = tag.active != 0;
        item->TagName = copyText(tag.name);
        item->IndexOrder = tag.order;
        item->HasParentIndex = tag.hasParentIndex != 0;
        item->Unique = tag.unique != 0;
        item->Descending = tag.descending != 0;
        item->RYO = tag.ryo != 0;
        item->SetKeyExpression(copyText(tag.keyExpression));
        item->ForExpression = copyText(tag.condition);
      }
    }
  }
  for (int32_t i = 0; i < IndexList.Count(); ++i) {
    const TIndexItem* item = IndexList.Items(i);
    if (!item->Unique) continue;
    for (auto& field : Fields) {
      field->Indexed = false;
      for (const auto& key : item->KeyFields)
        if (os::equalsIgnoringCase(key, field->FieldName)) field->Indexed = true;
    }
    break;
  }
  zr::zr_SetOrder(order);
}

void TMxeTable::SetActive(bool value) {
  forgetSeekTag();
  if (!value) {
    CloseTable();
    queryLeftOn_ = false;
    return;
  }
  if (Active) {
    // A table the database's links kept open from an earlier statement: only
    // what that statement left on it is lifted, its query when first needed.
    // It is not moved, because every statement positions a table before it
    // reads it.
    selectLeavingQuery();
    clearQueryFilter();
    IndexList.RemoveMemoryItems();
    MemoryIndexes->Clear();
    return;
  }
  const std::string file = TablePath + TableName;
  turboRead_ = false;
  queryLeftOn_ = false;
  zr::zr_SetLockTimeout(10);
  const int32_t mode = ReadOnly && Exclusive ? 4 : ReadOnly ? 1 : Exclusive ? 2 : 0;
  OpenTable(file, mode);
  if (WorkArea <= 0) RaiseQueryError(kErrOpenTable, file);
  for (const std::string& line : ExtraIndexes) {
    std::string name = trimBlanks(line);
    if (name.empty()) continue;
    if (name.find('/') == std::string::npos) name = TablePath + name;
    const size_t slash = name.find_last_of('/');
    if (name.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) {
      if (TableType == 1) name += ".NTX";
      else if (TableType == 2) name += ".IDX";
      else if (TableType == 3 || TableType == 4) name += ".NZR";
    }
    zr::zr_IndexOpen(name.c_str());
  }
  select();
  RecordCount = zr::zr_RecCount();
  zr::zr_SetCentury(-1);
  TSQLBaseTable::SetActive(true);
}

void TMxeTable::SetIndexOrder(int32_t order) {
  if (order == IndexOrder) return;
  IndexOrder = order;
  select();
  zr::zr_SetOrder(static_cast<int16_t>(order));
  IndexTagName = copyText(zr::zr_TagName(static_cast<int16_t>(order)));
}

std::unique_ptr<TMemoryIndexes> TMxeTable::CreateMemoryIndexes() { return std::make_unique<TMxeMemoryIndexes>(this); }

int32_t TMxeTable::GetRecNo() {
  select();
  return zr::zr_RecNo();
}

void TMxeTable::SetRecNo(int32_t recNo) {
  select();
  zr::zr_Go(recNo);
  BufferLoaded = false;
}

std::string TMxeTable::ExtractTableName(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

std::string TMxeTable::ExtractTablePath(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

std::string TMxeTable::GetAlias() { return copyText(zr::zr_Alias(static_cast<int16_t>(WorkArea))); }

std::string_view TMxeTable::fieldBytes(int32_t i) {
  if (!BufferLoaded) RefreshBuffer();
  return loadedBytes(slot(i));
}

std::string_view TMxeTable::loadedBytes(const FieldSlot& field) const {
  if (field.Offset >= RecordBuffer.size()) return {};
  const size_t length = std::min(field.Width, RecordBuffer.size() - field.Offset);
  return std::string_view(reinterpret_cast<const char*>(RecordBuffer.data()) + field.Offset, length);
}

const TMxeTable::FieldSlot& TMxeTable::decoded(int32_t i) {
  if (!BufferLoaded) RefreshBuffer();
  FieldSlot& field = slots_.at(static_cast<size_t>(i));
  if (field.Image != BufferGeneration) decode(field);
  return field;
}

// Hot: runs for every record a data-changing statement walks or writes. Kept
// together, this code misses less after each system write, which leaves the
// processor's caches and page translations cold.
[[gnu::hot]] void TMxeTable::decode(FieldSlot& field) const {
  field.Image = BufferGeneration;
  const size_t end = field.Offset + field.Width;
  uint32_t packed = 0;
  if (field.Packed && end <= RecordBuffer.size() &&
      readPackedDigits(reinterpret_cast<const char*>(RecordBuffer.data()) + end, field.Before, packed)) {
    field.Null = packed == kBlankDigits;
    if (field.Null) packed = 0;
    field.Integer = static_cast<int32_t>(packed);
    field.Number = packed;
    field.IntegerOk = field.NumberOk = true;
    return;
  }
  if (field.PointPacked && end <= RecordBuffer.size() && decodePointPacked(field)) return;
  decodeText(field);
}

[[gnu::hot]] bool TMxeTable::decodePointPacked(FieldSlot& field) const {
  static constexpr uint64_t kPlaces[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  const char* const end = reinterpret_cast<const char*>(RecordBuffer.data()) + field.Offset + field.Width;
  const char* const point = end - field.Decimals - 1;
  // Blanks or a sign before the digits, a blank among them or after them go
  // the long way, and so does a field with no digit before its point.
  const size_t wholeWidth = field.Width - field.Decimals - 1;
  if (*point != '.' || point[1] == ' ' || (wholeWidth >= 9 && point[-9] != ' ')) return false;
  uint32_t whole = 0, places = 0;
  if (!readPackedDigits(point, field.WholeBefore, whole) || whole == kBlankDigits ||
      !readPackedDigits(end, field.PlacesBefore, places))
    return false;
  field.Null = false;
  field.IntegerOk = false;  // as decodeText finds: no whole number
  field.Number = static_cast<double>(uint64_t{whole} * kPlaces[field.Decimals] + places) / kPowersOfTen[field.Decimals];
  field.NumberOk = true;
  return true;
}

void TMxeTable::decodeText(FieldSlot& field) const {
  const std::string_view text = loadedBytes(field);
  if (field.Binary != BinaryKind::kNone) {
    decodeBinary(field, text);
    return;
  }
  if (!field.Numeric) {
    field.Null = text.find_first_not_of(' ') == std::string_view::npos;
    return;
  }
  // The usual number of a wider field, read in one short pass:
  // blanks, an optional minus, digits with at most one decimal point, at most
  // 15 digits in all, ending the field. The value is the digits over a power
  // of ten, both exact doubles, so the division rounds once, as the full
  // conversion does.
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end && *p == ' ') ++p;
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  const char* const first = p;
  // Unsigned, so that a run of digits too long to count wraps harmlessly
  // before the count sends it the long way.
  uint64_t value = 0;
  const auto readDigits = [&] {
    for (unsigned digit = 0; p != end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p)
      value = value * 10 + digit;
  };
  readDigits();
  const char* point = nullptr;
  if (p != end && *p == '.') {
    point = p++;
    readDigits();
  }
  const ptrdiff_t decimals = point != nullptr ? p - point - 1 : 0;
  const ptrdiff_t digits = (point != nullptr ? point : p) - first + decimals;
  if (p == end && digits <= 15 && (digits > 0 || (!negative && point == nullptr))) {
    field.Null = digits == 0;  // nothing but blanks
    if (point != nullptr) {
      field.IntegerOk = false;  // as the full conversion finds: no whole number
    } else if (value <= 999999999) {
      const auto magnitude = static_cast<int32_t>(value);
      field.Integer = negative ? -magnitude : magnitude;
      field.IntegerOk = true;
    } else {
      field.IntegerOk = parseFieldInteger(text, field.Integer);
    }
    const double magnitude = static_cast<double>(value) / kPowersOfTen[decimals];
    field.Number = negative ? -magnitude : magnitude;
    field.NumberOk = true;
    return;
  }
  decodeNumber(field, text);
}

void TMxeTable::decodeBinary(FieldSlot& field, std::string_view bytes) {
  // A record another program appended blank holds blanks there: no value.
  const size_t width = field.Binary == BinaryKind::kInteger ? 4 : 8;
  field.Null = bytes.size() < width || bytes.find_first_not_of(' ') == std::string_view::npos;
  field.Number = 0;
  field.Integer = 0;
  field.Currency = 0;
  field.IntegerOk = field.NumberOk = true;
  if (field.Null) return;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  switch (field.Binary) {
    case BinaryKind::kInteger:
      field.Integer = static_cast<int32_t>(os::load_le32(p));
      field.Number = field.Integer;
      break;
    case BinaryKind::kDouble:
      field.Number = std::bit_cast<double>(os::load_le64(p));
      field.NumberOk = std::isfinite(field.Number);
      field.IntegerOk =
          field.NumberOk && field.Number == std::trunc(field.Number) && std::fabs(field.Number) <= 2147483647.0;
      if (field.IntegerOk) field.Integer = static_cast<int32_t>(field.Number);
      break;
    case BinaryKind::kCurrency:
      field.Currency = static_cast<int64_t>(os::load_le64(p));
      field.Number = static_cast<double>(field.Currency) / 10000.0;
      field.IntegerOk = false;  // its places: read as the integer the long way
      break;
    case BinaryKind::kDateTime: {
      // Day 0 is no date-time, as other programs write it. The day is a
      // julian day number; a date-time counts days from 30 December 1899
      // (julian day 2415019), the time of day its fraction, which before
      // that day counts away from zero too.
      constexpr int32_t kJulianOfDateTimeZero = 2415019;
      constexpr double kMillisecondsPerDay = 86400000.0;
      const auto day = static_cast<int32_t>(os::load_le32(p));
      field.Null = day == 0;
      const double days = static_cast<double>(day) - kJulianOfDateTimeZero;
      const double time = std::clamp(static_cast<int32_t>(os::load_le32(p + 4)), 0, 86399999) / kMillisecondsPerDay;
      field.Number = field.Null ? 0 : days < 0 ? days - time : days + time;
      field.IntegerOk = false;
      break;
    }
    case BinaryKind::kNone: break;
  }
}

void TMxeTable::decodeNumber(FieldSlot& field, std::string_view text) {
  // Anything else (a plus sign, more digits than a double holds exactly,
  // damaged bytes) goes through the full conversions.
  field.Null = text.find_first_not_of(' ') == std::string_view::npos;
  field.IntegerOk = parseFieldInteger(text, field.Integer);
  field.NumberOk = parseFieldNumber(text, field.Number);
}

int32_t TMxeTable::GetBlobSize(int32_t i) {
  select();
  const MemoReadChecked read(TableName);
  const int32_t length = TableType == 1 ? static_cast<int32_t>(takeMemo(zr::zr_GetMemo(fieldNumber(i).c_str(), 0)).size())
                                        : zr::zr_GetBlobLength(GetFieldName(i).c_str());
  read.check();
  return length;
}

std::string TMxeTable::GetAsString(int32_t i) {
  switch (GetFieldType(i)) {
    case ftInteger: return std::to_string(GetAsInteger(i));
    case ftLargeInt: return std::to_string(GetAsLargeInt(i));
    // The value itself, not rounded to whole units.
    case ftFloat: return floatToStr(GetAsFloat(i));
    case ftCurrency: return currencyToStr(GetAsCurrency(i));
    case ftDateTime: return formatDateTime("yyyymmdd hh:nn:ss.zzz", GetAsDateTime(i));
    case ftMemo:
    case ftMemoText: return GetAsMemoText(i);
    case ftGuid: return GuidToString(GetAsGuid(i));
    case ftOther:
      // A variable field's bytes are packed: the engine reads its value.
      if (FieldInfo(i).FieldTypeLetter == "V") {
        select();
        return copyText(zr::zr_GetTrimString(GetFieldName(i).c_str()));
      }
      [[fallthrough]];
    default: return std::string(trimmedRight(fieldBytes(i)));
  }
}

[[gnu::hot]] void TMxeTable::SetAsString(int32_t i, const std::string& text) {
  const BinaryKind binary = slot(i).Binary;
  if (binary == BinaryKind::kDouble) {
    double value = 0;
    if (!parseFieldNumber(text, value)) throw EConvertError("'" + text + "' is not a valid floating point value");
    SetAsFloat(i, value);
    return;
  }
  select();
  const std::string number = fieldNumber(i);
  if (binary != BinaryKind::kNone) {
    // The engine reads the text as the field's value, or refuses it.
    checkPut(i, zr::zr_PutString(number.c_str(), text.c_str()));
    return;
  }
  switch (GetFieldType(i)) {
    case ftMemo: checkPut(i, zr::zr_PutMemo(number.c_str(), HexLiteralToStr(text).c_str())); break;
    case ftBlob:
    case ftPicture: {
      const std::string bytes = HexLiteralToStr(text);
      checkBlobPut(i, zr::zr_PutBlob(number.c_str(), bytes.data(), static_cast<int32_t>(bytes.size())), bytes.size());
      break;
    }
    default: checkPut(i, zr::zr_PutString(number.c_str(), text.c_str()));
  }
  BufferLoaded = false;
}

double TMxeTable::GetAsDate(int32_t i) {
  if (slot(i).Binary == BinaryKind::kDateTime) return decoded(i).Number;
  const std::string_view text = fieldBytes(i);
  if (text.size() < 8) return 0;
  const int32_t year = datePart(text.substr(0, 4)), month = datePart(text.substr(4, 2)), day = datePart(text.substr(6, 2));
  if (year == 0 || month == 0 || day == 0) return 0;
  const auto date = encodeDate(year, month, day);
  if (!date) throw EConvertError("'" + std::string(text.substr(0, 8)) + "' is not a valid date");
  return *date;
}

void TMxeTable::SetAsDate(int32_t i, double value) { SetAsDateTime(i, value); }

void TMxeTable::SetAsDateTime(int32_t i, double value) {
  select();
  if (slot(i).Binary == BinaryKind::kDateTime) {
    // Day and time to the millisecond, as the field keeps them.
    checkPut(i, zr::zr_PutString(fieldNumber(i).c_str(), formatDateTime("yyyymmddhhnnss.zzz", value).c_str()));
    return;
  }
  checkPut(i, zr::zr_PutString(GetFieldName(i).c_str(), formatDateTime("yyyymmdd", value).c_str()));
}

int64_t TMxeTable::GetAsCurrency(int32_t i) {
  // Only FoxPro's currency field holds one; a table of other fields has none.
  if (slot(i).Binary != BinaryKind::kCurrency) return 0;
  return decoded(i).Currency;
}

void TMxeTable::SetAsCurrency(int32_t i, int64_t value) {
  if (slot(i).Binary != BinaryKind::kCurrency) return;
  select();
  // Its exact text: a double has no exact ten-thousandths.
  checkPut(i, zr::zr_PutString(fieldNumber(i).c_str(), currencyToStr(value).c_str()));
}

void TMxeTable::checkPut(int32_t i, int16_t stored) {
  BufferLoaded = false;
  if (stored == 0) RaiseQueryError(kErrWrite, TableName + ", " + GetFieldName(i));
}

void TMxeTable::checkBlobPut(int32_t i, int32_t written, size_t size) {
  checkPut(i, static_cast<size_t>(std::max(written, 0)) == size ? 1 : 0);
}

int32_t TMxeTable::readInteger(int32_t i) {
  if (const FieldSlot& s = slot(i); s.Type == ftInteger && s.Numeric) {
    if (const FieldSlot& field = decoded(i); field.IntegerOk) return field.Integer;
  }
  if (const BinaryKind binary = slot(i).Binary; binary == BinaryKind::kDouble || binary == BinaryKind::kCurrency) {
    // The whole units toward zero, when they fit: never another number.
    const FieldSlot& field = decoded(i);
    if (binary == BinaryKind::kCurrency) return CheckedInt32(field.Currency / 10000);
    const std::optional<int32_t> whole = WholeAs<int32_t>(std::trunc(field.Number));
    if (!whole) throw EIntOverflow();
    return *whole;
  }
  return engineInteger(i);
}

int32_t TMxeTable::engineInteger(int32_t i) {
  select();
  return zr::zr_GetLong(GetFieldName(i).c_str());
}

[[gnu::hot]] void TMxeTable::SetAsInteger(int32_t i, int32_t value) {
  select();
  // By its number, which the engine resolves without comparing names.
  checkPut(i, zr::zr_PutLong(fieldNumber(i).c_str(), value));
}

bool TMxeTable::GetAsBoolean(int32_t i) {
  const std::string_view text = fieldBytes(i);
  if (text.empty()) return false;
  const char c = text[0];
  return c == 'T' || c == 'Y' || c == 't' || c == 'y';
}

[[gnu::hot]] void TMxeTable::SetAsBoolean(int32_t i, bool value) {
  select();
  checkPut(i, zr::zr_PutLogical(fieldNumber(i).c_str(), value ? -1 : 0));
}

std::string TMxeTable::GetAsMemoText(int32_t i) {
  const MemoReadChecked read(TableName);
  std::string text = memoText(i);
  read.check();
  return text;
}

std::string TMxeTable::memoText(int32_t i) {
  select();
  const std::string number = fieldNumber(i);
  const int32_t length = zr::zr_GetBlobLength(number.c_str());
  switch (GetFieldType(i)) {
    case ftBlob: {
      if (length <= 0) return {};
      std::string bytes(static_cast<size_t>(length), '\0');
      const int32_t got = zr::zr_GetBlob(number.c_str(), bytes.data());
      bytes.resize(static_cast<size_t>(std::clamp(got, 0, length)));
      return bytes;
    }
    case ftMemo:
    case ftMemoText: {
      std::string text = takeMemo(zr::zr_GetMemo(number.c_str(), 0));
      if (length >= 0 && text.size() > static_cast<size_t>(length)) text.resize(static_cast<size_t>(length));
      if (GetFieldType(i) == ftMemoText) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
      }
      return text;
    }
    default: return {};
  }
}

void TMxeTable::SetAsBlob(int32_t i, const std::string& hexLiteral) {
  select();
  const std::string bytes = HexLiteralToStr(hexLiteral);
  checkBlobPut(i, zr::zr_PutBlob(fieldNumber(i).c_str(), bytes.data(), static_cast<int32_t>(bytes.size())), bytes.size());
}

void TMxeTable::SetAsMemo(int32_t i, const std::string& hexLiteral) {
  select();
  checkPut(i, zr::zr_PutMemo(fieldNumber(i).c_str(), HexLiteralToStr(hexLiteral).c_str()));
}

void TMxeTable::ReadBlob(int32_t i, std::string& stream) {
  const MemoReadChecked read(TableName);
  readBlob(i, stream);
  read.check();
}

void TMxeTable::readBlob(int32_t i, std::string& stream) {
  select();
  const int32_t length = zr::zr_GetBlobLength(GetFieldName(i).c_str());
  const std::string number = fieldNumber(i);
  switch (GetFieldType(i)) {
    case ftBlob:
    case ftPicture: {
      stream.assign(static_cast<size_t>(std::max(length, 0)), '\0');
      if (length > 0) {
        const int32_t got = zr::zr_GetBlob(number.c_str(), stream.data());
        stream.resize(static_cast<size_t>(std::clamp(got, 0, length)));
      }
      break;
    }
    case ftMemo:
      stream = takeMemo(zr::zr_GetMemo(number.c_str(), 0));
      // A memo that holds binary data (a BLOB or picture column) has no
      // text: its bytes are read as such.
      if (stream.empty() && length > 0) {
        stream.assign(static_cast<size_t>(length), '\0');
        stream.resize(static_cast<size_t>(std::clamp(zr::zr_GetBlob(number.c_str(), stream.data()), 0, length)));
      }
      break;
    default: break;
  }
}

void TMxeTable::WriteBlob(int32_t i, const std::string& stream) {
  select();
  checkBlobPut(i, zr::zr_PutBlob(fieldNumber(i).c_str(), stream.data(), static_cast<int32_t>(stream.size())),
               stream.size());
}

void TMxeTable::WriteBinary(int32_t i, const std::string& bytes) {
  // A memo file keeps binary data as text unless the memo carries the
  // engine's binary header: then it never reads as text, whose reading
  // would turn its zero bytes into blanks. The header is a setting of the
  // whole process, restored after this one write.
  select();
  const auto setHeader = [](int32_t on) {
    return zr::zr_SysProp(ZR_SYSPROP_BLOB_HEADER, reinterpret_cast<void*>(static_cast<intptr_t>(on)));
  };
  const int32_t previous = setHeader(1);
  const int32_t written = zr::zr_PutBlob(fieldNumber(i).c_str(), bytes.data(), static_cast<int32_t>(bytes.size()));
  setHeader(previous);
  checkBlobPut(i, written, bytes.size());
}

double TMxeTable::readFloat(int32_t i) {
  const FieldSlot& s = slot(i);
  switch (s.Type) {
    case ftLargeInt: return static_cast<double>(GetAsLargeInt(i));
    case ftCurrency: return static_cast<double>(GetAsCurrency(i)) / 10000.0;
    case ftDate:
    case ftDateTime: return GetAsDate(i);
    default: break;
  }
  if (s.Numeric || s.Binary != BinaryKind::kNone) {
    if (const FieldSlot& field = decoded(i); field.NumberOk || s.Binary != BinaryKind::kNone) return field.Number;
  }
  return engineFloat(i);
}

double TMxeTable::engineFloat(int32_t i) {
  select();
  return zr::zr_GetDouble(fieldNumber(i).c_str());
}

[[gnu::hot]] void TMxeTable::SetAsFloat(int32_t i, double value) {
  // The engine rounds it to a whole number, a tie away from zero, as it
  // rounds a number of no places: it must fit 32 bits then.
  if (slot(i).Binary == BinaryKind::kInteger && !(value > -2147483648.5 && value < 2147483647.5)) throw EIntOverflow();
  switch (GetFieldType(i)) {
    case ftDate:
    case ftDateTime: SetAsDateTime(i, value); return;
    case ftCurrency: SetAsCurrency(i, RoundedInt64(value * 10000)); return;
    case ftLargeInt: SetAsLargeInt(i, RoundedInt64(value)); return;
    default: break;
  }
  select();
  checkPut(i, zr::zr_PutDouble(fieldNumber(i).c_str(), value));
}

void TMxeTable::ClearField(int32_t i) {
  select();
  // A binary number has no blank form that other programs read: zero is its
  // empty value; a date-time has one, day 0.
  if (const BinaryKind binary = slot(i).Binary; binary != BinaryKind::kNone) {
    const std::string& number = fieldNumber(i);
    checkPut(i, binary == BinaryKind::kDateTime ? zr::zr_PutString(number.c_str(), "")
                                                : zr::zr_PutDouble(number.c_str(), 0));
    return;
  }
  const std::string& letter = FieldInfo(i).FieldTypeLetter;
  if (letter == "C" || letter == "V") {
    checkPut(i, zr::zr_PutString(fieldNumber(i).c_str(), ""));
  } else if (letter == "N" || letter == "F" || letter == "D" || letter == "L") {
    fillInRecord(i, ' ');
  } else if (letter == "M" || letter == "B" || letter == "G" || letter == "P") {
    // No block: a binary reference of four bytes is 0, a reference written
    // as digits is blank.
    fillInRecord(i, FieldInfo(i).Width == 4 ? '\0' : ' ');
  } else {
    // Any other field takes the engine's zero, where it takes one: a field
    // whose bytes the engine cannot write refuses it.
    checkPut(i, zr::zr_PutDouble(fieldNumber(i).c_str(), 0));
  }
  BufferLoaded = false;
}

void TMxeTable::fillInRecord(int32_t i, char fill) {
  // A blank number, date or truth value and a memo without a block read as
  // null; the engine's typed puts would write 0, a date, F or an empty block
  // instead, so the record image is changed.
  putFieldBytes(i, std::string(static_cast<size_t>(std::max(FieldInfo(i).Width, 0)), fill));
}

void TMxeTable::putFieldBytes(int32_t i, std::string_view bytes) {
  std::vector<uint8_t> image(static_cast<size_t>(std::max(zr::zr_RecSize(), 0)) + 1, uint8_t{' '});
  if (zr::zr_GetRecord(image.data()) == 0) RaiseQueryError(kErrRead, TableName);
  const size_t offset = static_cast<size_t>(std::max(FieldInfo(i).Offset, 0));
  if (offset >= image.size()) return;
  const size_t width = std::min(bytes.size(), image.size() - offset);
  std::copy_n(bytes.data(), width, image.begin() + static_cast<std::ptrdiff_t>(offset));
  checkPut(i, zr::zr_PutRecord(image.data()));
}

void TMxeTable::CopyFieldFrom(TSQLBaseTable* source, int32_t sourceField, int32_t destField) {
  if (source->GetIsNull(sourceField)) {
    ClearField(destField);
    return;
  }
  switch (source->GetFieldType(sourceField)) {
    case ftInteger: SetAsInteger(destField, source->GetAsInteger(sourceField)); break;
    case ftCurrency:
      // Exact between currencies: a double has no exact ten-thousandths.
      if (GetFieldType(destField) == ftCurrency) {
        SetAsCurrency(destField, source->GetAsCurrency(sourceField));
        break;
      }
      [[fallthrough]];
    case ftLargeInt:
    case ftFloat: SetAsFloat(destField, source->GetAsFloat(sourceField)); break;
    case ftLogical: SetAsBoolean(destField, source->GetAsBoolean(sourceField)); break;
    case ftDate:
    case ftDateTime: SetAsDateTime(destField, source->GetAsDateTime(sourceField)); break;
    case ftMemo:
    case ftBlob:
    case ftPicture: {
      std::string bytes;
      source->ReadBlob(sourceField, bytes);
      WriteBlob(destField, bytes);
      break;
    }
    default: SetAsString(destField, source->GetAsString(sourceField)); break;
  }
}

int32_t TMxeTable::GetBookmark() {
  select();
  return zr::zr_RecNo();
}

bool TMxeTable::readIsNull(int32_t i) {
  // A field of fixed width is null when it holds only blanks; the engine
  // decides for memo and variable fields.
  if (slot(i).FixedText) return decoded(i).Null;
  return engineIsNull(i);
}

bool TMxeTable::engineIsNull(int32_t i) {
  select();
  // A memo the engine could not read would read as none.
  const MemoReadChecked read(TableName);
  const bool null = zr::zr_IsNull(fieldNumber(i).c_str()) != 0;
  read.check();
  return null;
}

bool TMxeTable::memoryIndexPays(const std::string& fieldList, int32_t expectedSeeks) {
  // On a shared table every seek through a tag locks the index, reads its
  // change counter and unlocks it again; a memory index costs one read of
  // each record instead. Once the seeks come to an eighth of the records,
  // reading the table once is the cheaper way, as long as the keys fit in
  // a modest share of memory.
  constexpr int64_t kRecordsPerSeek = 8;
  constexpr int64_t kEntryOverhead = 48;
  constexpr int64_t kMemoryBudget = 64 << 20;
  if (Exclusive || RecordCount <= 0 || static_cast<int64_t>(expectedSeeks) * kRecordsPerSeek < RecordCount) return false;
  int64_t keyWidth = 0;
  for (const std::string& name : splitFieldList(fieldList)) {
    const int32_t i = IndexOfField(name);
    if (i >= 0) keyWidth += FieldInfo(i).Size;
  }
  return static_cast<int64_t>(RecordCount) * (keyWidth + kEntryOverhead) <= kMemoryBudget;
}

void TMxeTable::UseIndexOn(const std::string& fieldList, bool activate, bool& found, int32_t expectedSeeks) {
  onFirstAfterQuery_ = false;
  // Only a tag with a key for every record finds all the records of a key:
  // a unique tag keeps the first of them, a FOR condition or keys the
  // program adds itself leave records out.
  int32_t tag = -1;
  int32_t memory = -1;
  for (int32_t i = 0; i < IndexList.Count(); ++i) {
    const TIndexItem* item = IndexList.Items(i);
    if (!os::equalsIgnoringCase(item->KeyExpression(), fieldList)) continue;
    if (item->IsMemory) {
      if (memory < 0) memory = i;
    } else if (tag < 0 && !item->Unique && !item->RYO && trimBlanks(item->ForExpression).empty()) {
      tag = i;
    }
  }
  found = true;
  if (tag >= 0 && !memoryIndexPays(fieldList, expectedSeeks)) {
    if (activate) SetIndexOrder(tag + 1);
    return;
  }
  if (memory >= 0) {
    if (activate) MemoryIndexes->SetActiveIndex(IndexList.Items(memory)->IndexOrder);
    return;
  }
  TMemIndex* index = MemoryIndexes->AddIndex();
  index->Build(fieldList);
  index->SetName(fieldList);
  TIndexItem* item = IndexList.Add();
  item->TagName = "MEMORY";
  item->SetKeyExpression(fieldList);
  item->IndexOrder = MemoryIndexes->Count();
  item->IsMemory = true;
}

bool TMxeTable::LastOfSeekKey() {
  const TMemIndex* index = MemoryIndexes->Current;
  return index != nullptr && index->LastOfKey();
}

const TMxeTable::SeekTag& TMxeTable::seekTag(const std::string& tagName) {
  if (seekTag_.known && seekTag_.name == tagName) return seekTag_;
  select();
  seekTag_.name = tagName;
  seekTag_.order = zr::zr_TagArea(tagName.c_str());
  // The seek that asks sets the tag's order anyway.
  zr::zr_SetOrder(seekTag_.order);
  const std::string keyExpression = copyText(zr::zr_IndexKey());
  seekTag_.upperKey = os::toUpper(keyExpression);
  seekTag_.composite = keyExpression.find_first_of("+(-") != std::string::npos;
  seekTag_.known = true;
  return seekTag_;
}

bool TMxeTable::FindKeyText(const std::string& keyText, TSQLBaseTable* source,
                            const std::vector<std::string>& fieldNames, const std::vector<std::string>& keyExprs) {
  if (MemoryIndexes->Current != nullptr) return Seek(keyText, IndexTagName);
  return FindKey(source, fieldNames, keyExprs);
}

bool TMxeTable::FindKey(TSQLBaseTable* source, const std::vector<std::string>& fieldNames,
                        const std::vector<std::string>&) {
  if (MemoryIndexes->Current != nullptr) return Seek(IndexKeyText(*source, fieldNames), IndexTagName);
  const SeekTag& tag = seekTag(IndexTagName);
  zr::zr_Select(static_cast<int16_t>(source->WorkArea));
  std::string key;
  for (const std::string& name : fieldNames) {
    const char* field = name.c_str();
    const std::string letter = copyText(zr::zr_FieldType(field)).substr(0, 1);
    std::string part;
    if (letter == "C" || letter == "M") {
      part = copyText(zr::zr_GetString(field));
      part = PadRight(part, zr::zr_FieldWidth(field), ' ');
    } else if (letter == "D") {
      part = copyText(zr::zr_GetString(field)).substr(0, 8);
    } else if (letter == "F" || letter == "N" || letter == "I") {
      part = letter == "I" ? std::to_string(zr::zr_GetLong(field)) : floatToStrShortest(zr::zr_GetDouble(field));
      if (tag.composite) {
        const int32_t width = zr::zr_FieldWidth(field);
        const bool blanks = tag.upperKey.find("STR(" + name) != std::string::npos;
        if (static_cast<int32_t>(part.size()) < width) part.insert(0, static_cast<size_t>(width) - part.size(), blanks ? ' ' : '0');
      } else {
        part = trimBlanks(part);
      }
    } else if (letter == "L") {
      part = zr::zr_GetLogical(field) != 0 ? "T" : "F";
    }
    key += part;
  }
  return Seek(trimBlanks(key), IndexTagName);
}

bool TMxeTable::Seek(const std::string& key, const std::string& tagName) {
  if (WorkArea <= 0) return false;
  if (TMemIndex* index = MemoryIndexes->Current) {
    select();
    int32_t entry = -1;
    const int32_t recNo = index->FindFirst(key, entry);
    bool found = false;
    if (recNo > 0) {
      zr::zr_Go(recNo);
      index->Position = entry;
      index->BofFlag = index->EofFlag = false;
      found = true;
    } else {
      requireMoved(zr::zr_GoBottom());
      requireMoved(zr::zr_Skip(1));
      index->Position = index->RangeHigh;
      index->BofFlag = index->EofFlag = true;
    }
    RefreshBuffer();
    return found;
  }
  const int16_t order = seekTag(tagName).order;
  select();
  zr::zr_SetOrder(order);
  const bool found = zr::zr_Seek(key.c_str()) != 0;
  if (found) RefreshBuffer();
  else ClearRecordBuffer();
  return found;
}

bool TMxeTable::runQueryFilter(const std::string& condition, bool count) {
  if (WorkArea <= 0) return false;
  zr::zr_QuerySetExact(-1);
  select();
  const size_t reportsBefore = EngineErrors::instance().Count();
  const bool onRecord = zr::zr_Query(condition.c_str()) != 0;
  // A record the query could not read is missing from it: the statement
  // fails rather than go on without it.
  if (EngineErrors::instance().AnyBesidesLockRefusal(reportsBefore)) RaiseQueryError(kErrRead, TableName);
  if (count) RecordCount = zr::zr_QueryRecCount();
  // The statement that filters goes to the first record when it scans.
  BufferLoaded = false;
  return onRecord;
}

// Leaves the table where it stood: its caller moves it to the first record.
void TMxeTable::clearQueryFilter() {
  if (WorkArea <= 0) return;
  SetIndexOrder(0);
  selectLeavingQuery();
  zr::zr_SetFilter("");
  // Lifting a query that is not there would cost the engine a walk to the
  // first record.
  if (QueryFilterActive) zr::zr_Query("");
  QueryFilterActive = false;
  BufferLoaded = false;
}

void TMxeTable::ClearRange(bool flag) {
  if (flag) return;
  zr::zr_QuerySetExact(0);
  runQueryFilter("", true);
  First();
}

void TMxeTable::ApplyWhereFilter(const std::string& exprText, bool noApply, bool& ok) {
  ok = false;
  // A query an earlier statement left on is replaced by this one: a new
  // query drops the one in force, unless queries add up. Where this one is
  // not set, the query left on stays owed and the next select lifts it.
  struct Replacing {
    TMxeTable& table;
    bool active;
    ~Replacing() {
      if (active) table.queryLeftOn_ = true;
    }
  } replacing{*this, queryLeftOn_ && !queriesAddUp()};
  if (replacing.active) queryLeftOn_ = false;
  try {
    zr::zr_QuerySetExact(-1);
    select();
    if (noApply) return;
    ok = zr::zr_EvalTest(exprText.c_str()) == kLogicalResult;
    if (!ok) {
      // A condition the engine cannot read is evaluated by the statement
      // instead; its report must not end up in a later error text.
      EngineErrors::instance().TakeReport();
      return;
    }
    bool onRecord = runQueryFilter(exprText, false);
    if (!onRecord && replacing.active) {
      // No record, or the condition was refused with the query left on still
      // in force: that one is lifted and the condition set once more.
      zr::zr_Query("");
      onRecord = runQueryFilter(exprText, false);
    }
    replacing.active = false;
    QueryFilterActive = true;
    FilterText = exprText;
    // (A refused condition leaves the engine where it was, as does none.)
    onFirstAfterQuery_ = onRecord && MemoryIndexes->Current == nullptr;
  } catch (...) {
    ok = false;
    RaiseQueryErrorCode(kErrWhereFilter);
  }
}

void TMxeTable::RefreshRecordCount() {
  if (WorkArea <= 0) return;
  select();
  RecordCount = QueryFilterActive ? zr::zr_QueryRecCount() : zr::zr_RecCount();
}

void TMxeTable::CancelWhereFilter(bool clearFilterOnly) {
  if (!Active) return;
  selectLeavingQuery();
  // A query condition stays on the shared table until it is lifted, so it is
  // owed a lift whether or not the engine reports a filter text. The lift
  // waits for the first call it could affect; the next statement's query
  // mostly replaces it before that.
  if (QueryFilterActive && !clearFilterOnly) {
    zr::zr_QuerySetExact(0);
    queryLeftOn_ = true;
    QueryFilterActive = false;
    FilterText.clear();
    // RecordCount is counted again when a join plan next asks for it.
    BufferLoaded = false;
    return;
  }
  // The statement sets no engine filter of its own; whatever else may have
  // set one is lifted without asking for its text first.
  if (!clearFilterOnly) zr::zr_QuerySetExact(0);
  zr::zr_SetFilter("");
  BufferLoaded = false;
}

void TMxeTable::requireMoved(int16_t moved) {
  // A move the engine could not make (a record it could not read) ends the
  // statement: its rows would go on from what the area held before.
  if (moved == 0) RaiseQueryError(kErrRead, TableName);
}

void TMxeTable::readAfterMove() {
  // The work area is still the selected one: no call came in between. The
  // record is read first: past the end the engine stands on the phantom
  // record, whose image holds every field's empty value, so an image with
  // anything else in it is a record and the end need not be asked for.
  const bool read = zr::zr_GetRecord(RecordBuffer.data()) != 0;
  ++BufferGeneration;
  eofAfterMove_ = (!read || imageMayBePhantom(RecordBuffer.data(), std::min(recordSize_, RecordBuffer.size()))) && zr::zr_Eof() != 0;
  eofKnown_ = true;
  BufferLoaded = !eofAfterMove_;
}

void TMxeTable::First() {
  if (onFirstAfterQuery_ && MemoryIndexes->Current == nullptr) {
    // Where a move to the top would put it again.
    onFirstAfterQuery_ = false;
    BufferLoaded = false;
    return;
  }
  if (TMemIndex* index = MemoryIndexes->Current) {
    index->First();
    select();
    zr::zr_Go(index->CurrentRecNo());
  } else {
    select();
    requireMoved(zr::zr_GoTop());
    readAfterMove();
    return;
  }
  BufferLoaded = false;
}

void TMxeTable::Last() {
  if (TMemIndex* index = MemoryIndexes->Current) {
    index->Last();
    select();
    zr::zr_Go(index->CurrentRecNo());
  } else {
    select();
    requireMoved(zr::zr_GoBottom());
  }
  BufferLoaded = false;
}

[[gnu::hot]] void TMxeTable::Next() {
  if (TMemIndex* index = MemoryIndexes->Current) {
    index->Next();
    select();
    zr::zr_Go(index->CurrentRecNo());
  } else {
    select();
    requireMoved(zr::zr_Skip(1));
    readAfterMove();
    return;
  }
  BufferLoaded = false;
}

void TMxeTable::Prior() {
  if (TMemIndex* index = MemoryIndexes->Current) {
    index->Prior();
    select();
    zr::zr_Go(index->CurrentRecNo());
  } else {
    select();
    requireMoved(zr::zr_Skip(-1));
  }
  BufferLoaded = false;
}

bool TMxeTable::Bof() {
  if (TMemIndex* index = MemoryIndexes->Current) return index->Bof();
  select();
  return zr::zr_Bof() != 0;
}

bool TMxeTable::engineEof() {
  if (TMemIndex* index = MemoryIndexes->Current) return index->Eof();
  if (eofKnown_) return eofAfterMove_;
  select();
  return zr::zr_Eof() != 0;
}

void TMxeTable::GotoRecNo(int32_t recNo) {
  select();
  zr::zr_Go(recNo);
  BufferLoaded = false;
}

void TMxeTable::AppendRecord() {
  select();
  const bool appended = zr::zr_AppendBlank() != 0;
  BufferLoaded = false;
  // A record that could not be added (a table opened read-only, a busy lock)
  // fails the statement with the engine's report, rather than letting the
  // field writes that follow land on another record.
  if (!appended) RaiseQueryError(kErrWrite, TableName);
}

[[gnu::hot]] void TMxeTable::LockRecord() {
  // The file lock holds every record already, and nobody else writes while
  // it stands: the record the walk read is the record as it is, and the
  // engine would neither lock nor read anything for it.
  if (tableLocked_) return;
  select();
  const int32_t recNo = zr::zr_RecNo();
  if (zr::zr_Rlock(recNo) == 0) raiseLockError(recNo);
  lockedRecord_ = recNo;
  // The engine reads the locked record again: the values a change is built
  // from come from there, never from the image read before another user's
  // change that the lock waited for.
  BufferLoaded = false;
}

void TMxeTable::LockRecordAt(int32_t recNo) {
  select();
  if (zr::zr_Rlock(recNo) == 0) raiseLockError(recNo);
  lockedRecord_ = recNo;
  // Moving there after the lock reads the record once, and as it is now.
  zr::zr_Go(recNo);
  BufferLoaded = false;
}

bool TMxeTable::HiddenByDeletion() {
  select();
  return zr::zr_SysProp(ZR_SYSPROP_DELETED, nullptr) != 0 && zr::zr_Deleted() != 0;
}

void TMxeTable::raiseLockError(int32_t recNo) {
  RaiseQueryError(kErrLock, TableName + ", record " + std::to_string(recNo));
}

[[gnu::hot]] void TMxeTable::PostRecord() {
  select();
  lockedRecord_ = 0;
  const bool written = zr::zr_Commit() != 0;
  // Under the file lock no record lock was taken, and the file lock stays
  // for the rest of the statement. A record lock goes also after a failed
  // write.
  if (!tableLocked_) zr::zr_Unlock(0);
  BufferLoaded = false;
  if (!written) RaiseQueryError(kErrWrite, TableName);
}

bool TMxeTable::LockTableForChanges() {
  if (tableLocked_ || Exclusive || ReadOnly || WorkArea <= 0) return tableLocked_;
  if (IndexOrder != 0 || MemoryIndexes->Current != nullptr) return false;
  select();
  // Only a free table is taken: a statement that would have to wait for it
  // locks its records one by one instead, as the other user releases them.
  if (zr::zr_Locked(-1) != 0) return false;
  const size_t reportsBefore = EngineErrors::instance().Count();
  if (zr::zr_Flock() == 0) {
    // Only a table another user holds is changed record by record; one the
    // engine could not take for any other reason (an index file it could
    // not read again) fails the statement before it wrote anything.
    if (EngineErrors::instance().AnyBesidesLockRefusal(reportsBefore)) RaiseQueryError(kErrLock, TableName);
    return false;
  }
  tableLocked_ = true;
  // The statement's record writes reach the file in few large writes, at the
  // latest when it releases the table: it commits them all as one.
  if (zr::zr_GetCommitLevel() == ZR_COMMIT_NORMAL) levelBeforeLock_ = int16_t(zr::zr_CommitLevel(ZR_COMMIT_NONE));
  return true;
}

void TMxeTable::UnlockTable() {
  if (!tableLocked_ || WorkArea <= 0) return;
  tableLocked_ = false;
  select();
  // The engine writes the record changes it let wait under the file lock
  // before it lets go: a release that fails lost some of them.
  bool released = zr::zr_Unlock(0) != 0;
  if (levelBeforeLock_ >= 0) released = zr::zr_CommitLevel(std::exchange(levelBeforeLock_, -1)) >= 0 && released;
  BufferLoaded = false;
  if (!released) RaiseQueryError(kErrWrite, TableName);
}

void TMxeTable::BeginAppends() {
  if (gatheringAppends_ || WorkArea <= 0) return;
  select();
  if (zr::zr_SysProp(ZR_SYSPROP_GATHER_APPENDS, reinterpret_cast<void*>(intptr_t{1})) == 0)
    RaiseQueryError(kErrWrite, TableName);
  gatheringAppends_ = true;
}

void TMxeTable::EndAppends(bool keep) {
  if (!gatheringAppends_) return;
  select();
  BufferLoaded = false;
  // Under the table lock the records may still wait in the engine: they go
  // to the file while the lock is held, where nobody appended behind them
  // and a failure can still take every one back.
  if (keep && levelBeforeLock_ >= 0 && zr::zr_CommitLevel(std::exchange(levelBeforeLock_, -1)) < 0) keep = false;
  gatheringAppends_ = false;
  const bool ended = zr::zr_SysProp(ZR_SYSPROP_GATHER_APPENDS, reinterpret_cast<void*>(intptr_t{keep ? 0 : -1})) != 0;
  if (!keep || !ended) RaiseQueryError(kErrWrite, TableName);
}

void TMxeTable::DeleteRecord() {
  DeleteLockedRecord();
  Next();
}

[[gnu::hot]] void TMxeTable::DeleteLockedRecord() {
  select();
  const int32_t recNo = zr::zr_RecNo();
  BufferLoaded = false;
  // A record another user holds stays; the statement reports it instead of
  // counting a deletion that did not happen. A record LockRecord holds is
  // not asked for again: that would read it once more for nothing.
  const bool held = tableLocked_ || (lockedRecord_ == recNo && zr::zr_Locked(recNo) != 0);
  if (!held && zr::zr_Rlock(recNo) == 0) raiseLockError(recNo);
  lockedRecord_ = 0;
  zr::zr_Delete();
  const bool written = zr::zr_Commit() != 0;
  // Under the file lock, releasing the record alone keeps the file lock.
  zr::zr_Unlock(tableLocked_ ? recNo : 0);
  if (!written) RaiseQueryError(kErrWrite, TableName);
}

void TMxeTable::SetTurboRead(bool on) {
  if (!Active || WorkArea <= 0) return;
  // A setting of the area: a query left on does not change what it does.
  selectLeavingQuery();
  zr::zr_SetTurboRead(on ? -1 : 0);
  turboRead_ = on;
}

TTurboReadScope::TTurboReadScope(const std::vector<TSQLBaseTable*>& tables) {
  for (TSQLBaseTable* table : tables) {
    auto* engineTable = dynamic_cast<TMxeTable*>(table);
    if (engineTable == nullptr || !engineTable->GetActive()) continue;
    saved_.emplace_back(engineTable, engineTable->TurboRead());
    engineTable->SetTurboRead(true);
  }
}

TTurboReadScope::~TTurboReadScope() {
  // Restored in reverse, so that a table listed twice ends as it began.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) it->first->SetTurboRead(it->second);
}

}  // namespace mxesql
