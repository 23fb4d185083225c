#include "records/variable_fields.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/driver_context.h"
#include "base/driver_profile.h"
#include "base/errors.h"
#include "base/memo_format.h"
#include "os/endian.h"
#include "records/record_io.h"
#include "records/record_write.h"
#include "records/record_scrambling.h"
#include "records/value_refusals.h"
#include "values/dates.h"
#include "values/number_text.h"

namespace mxe::driver {

namespace {

constexpr int32_t kErrInvalidType = 2800;  // "Invalid data type specified during replacement"
constexpr uint16_t kNoKind = 0xFFFF;       // a field too short to hold any value
constexpr uint16_t kOverhead = 6;          // extension area and tag
constexpr uint16_t kExtensionSize = 4;
constexpr uint16_t kTagSize = 2;
// Fields longer than this keep a number inline; shorter ones in the memo file.
constexpr uint16_t kInlineNumberAbove = 12;
// Text handed out through a value cell: the host's buffers hold 1024 bytes
// with the closing zero.
constexpr size_t kMaxTextOut = 1023;
// A memo write fills a reference in the form of a memo field of this length;
// the extension area keeps only its block number.
constexpr uint16_t kReferenceSize = 10;
// The number record in the memo file: kind byte 3, width, decimals, double.
constexpr uint8_t kNumberRecordKind = 3;
constexpr size_t kNumberRecordSize = 11;
// The most of a text an integer is read from (the number conversion's limit).
constexpr size_t kMaxIntegerText = 127;

MemoFormat& memos() { return *driverProfile().memoFormat; }

struct Slot {
  uint8_t* bytes;
  uint16_t length;
  const DbfField* field;  // what a report names
  uint16_t dataLength() const { return length >= kOverhead ? uint16_t(length - kOverhead) : 0; }
  uint8_t* extension() const { return bytes + dataLength(); }
  void setTag(uint16_t tag) const {
    if (length >= kOverhead) os::store_le16(bytes + length - kTagSize, tag);
  }
};

Slot slotOf(TableArea& table, uint16_t index) {
  const DbfField& field = table.fields[index];
  return Slot{table.record + field.offset, field.length, &field};
}

bool allBlank(const uint8_t* p, size_t n) {
  return std::all_of(p, p + n, [](uint8_t c) { return c == ' '; });
}

bool allZero(const uint8_t* p, size_t n) {
  return std::all_of(p, p + n, [](uint8_t c) { return c == 0; });
}

uint16_t refuse(int32_t error = kErrInvalidType) {
  reportCode(error);
  return 0;
}

uint16_t stored(WORKAREA* area, TableArea& table) {
  goHot(area, table);
  return 1;
}

void copyText(void* out, std::string_view text, size_t capacity) {
  if (!out || capacity == 0) return;
  const size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(out, text.data(), n);
  static_cast<char*>(out)[n] = 0;
}

// --- memo references ---------------------------------------------------------

bool binaryPointers(const TableArea& table) { return table.version() == kVersionBacklink; }

// Writes the bytes as a new memo (a fresh reference never reuses an old
// block) and returns its block number; 0 after a report.
uint32_t writeToMemo(WORKAREA* area, TableArea& table, const uint8_t* data, size_t length) {
  if (memos().fileName(area).empty()) {
    // This table kind keeps no memo file, so what does not fit the record cannot be stored.
    reportError(kErrUnsupported, "memo files");
    return 0;
  }
  uint8_t reference[kReferenceSize] = {};
  if (!memos().write(area, reference, kReferenceSize, data, int32_t(length))) {
    reportCode(kErrMemoWrite);
    return 0;
  }
  const uint32_t block = memos().referenceBlock(area, reference, binaryPointers(table));
  if (block == 0) {
    reportCode(kErrMemoWrite);
    return 0;
  }
  // The write scrambled the memo under the key. The record is stored
  // scrambled when it is written; marking the buffer so now lets reads
  // before that write unscramble it too.
  if (area->passwordSet && !scrambledMark(table.record[0])) table.record[0] = deletedMark(table.record[0]) ? 'D' : 'E';
  return block;
}

// At most `capacity` bytes of the memo at `block`, unscrambled when the record
// is stored scrambled (the memo write scrambles whenever the key is active);
// nothing when there is no such memo.
std::optional<std::string> readFromMemo(WORKAREA* area, const TableArea& table, uint32_t block, size_t capacity) {
  if (block == 0 || memos().fileName(area).empty()) return std::nullopt;
  uint8_t reference[kReferenceSize];
  memos().makeReference(area, block, uint32_t(capacity), reference, binaryPointers(table));
  std::string bytes(capacity, '\0');
  const int32_t length =
      memos().readBinary(area, reference, kReferenceSize, 1, reinterpret_cast<uint8_t*>(bytes.data()), capacity);
  if (length < 0) return std::nullopt;
  bytes.resize(std::min(size_t(length), capacity));
  if (area->passwordSet && scrambledMark(table.record[0])) {
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    cryptDecodeBytes(p, p, area->tableKey, bytes.size());
  }
  return bytes;
}

// --- values as stored ----------------------------------------------------------

bool packedDateEmpty(const uint8_t* p) { return allBlank(p, 3) || allZero(p, 3); }

std::string dateDigits(const uint8_t* p) {
  if (packedDateEmpty(p)) return std::string(8, ' ');
  int year = 0, month = 0, day = 0;
  vfldUnpackDate(p, year, month, day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  return text;
}

int32_t storedInteger(const Slot& slot) { return allBlank(slot.bytes, 4) ? 0 : int32_t(os::load_le32(slot.bytes)); }

double storedDouble(WORKAREA* area, const TableArea& table, const Slot& slot) {
  if (slot.length > kInlineNumberAbove) return std::bit_cast<double>(os::load_le64(slot.bytes + 2));
  const std::optional<std::string> record =
      readFromMemo(area, table, os::load_le32(slot.extension()), kNumberRecordSize);
  if (!record || record->size() < kNumberRecordSize || uint8_t((*record)[0]) != kNumberRecordKind) return 0;
  return std::bit_cast<double>(os::load_le64(reinterpret_cast<const uint8_t*>(record->data()) + 3));
}

// The text of a text kind of `n` characters: inline, or its first L - 6
// characters followed by the rest from the memo file. At most `limit` characters.
std::string storedText(WORKAREA* area, const TableArea& table, const Slot& slot, uint16_t n, size_t limit) {
  const char* p = reinterpret_cast<const char*>(slot.bytes);
  if (n <= slot.length - kTagSize) return std::string(p, std::min<size_t>(n, limit));
  const size_t inlineLength = std::min<size_t>(slot.dataLength(), limit);
  std::string text(p, inlineLength);
  if (limit > inlineLength) {
    const size_t rest = std::min<size_t>(n - slot.dataLength(), limit - inlineLength);
    if (auto tail = readFromMemo(area, table, os::load_le32(slot.extension()), rest)) {
      text += *tail;
    }
  }
  return text;
}

bool isText(uint16_t kind) { return kind <= kVfldMaxText; }

// The bytes of the field's value that live in the memo file, 0 when none.
size_t memoPartLength(const Slot& slot, uint16_t kind) {
  if (slot.length < kOverhead) return 0;
  if (kind <= kVfldMaxText) return kind > slot.length - kTagSize ? size_t(kind - slot.dataLength()) : 0;
  return kind == kVfldNumber && slot.length <= kInlineNumberAbove ? kNumberRecordSize : 0;
}

std::string textOf(WORKAREA* area, const TableArea& table, const Slot& slot, uint16_t kind, size_t limit) {
  switch (kind) {
    case kVfldInteger: {
      char text[16];
      std::snprintf(text, sizeof text, "%10d", storedInteger(slot));
      return text;
    }
    case kVfldDate: return dateDigits(slot.bytes);
    default: return isText(kind) ? storedText(area, table, slot, kind, limit) : std::string();
  }
}

bool doubleOf(WORKAREA* area, const TableArea& table, const Slot& slot, uint16_t kind, double& out) {
  switch (kind) {
    case kVfldInteger: out = storedInteger(slot); return true;
    case kVfldNumber: out = storedDouble(area, table, slot); return true;
    case kVfldLogical: out = slot.bytes[0] ? 1 : 0; return true;
    case kVfldDate: out = 0; return false;
    default: {
      if (!isText(kind)) {
        out = 0;
        return false;
      }
      const std::string text = textOf(area, table, slot, kind, 49);
      out = convStrToDouble(text.data(), int(text.size()), driverContext().decimalSeparator);
      return true;
    }
  }
}

// The field's value as a whole number (places dropped toward zero) when it
// lies within [lowest, highest]; false when it does not, or is no number at all.
bool wholeOf(WORKAREA* area, const TableArea& table, const Slot& slot, uint16_t kind, int64_t lowest,
             int64_t highest, int64_t& out) {
  double d = 0;
  if (kind == kVfldInteger) {
    d = storedInteger(slot);
  } else {
    doubleOf(area, table, slot, kind, d);
    d = std::trunc(d);
  }
  // NaN fails both tests.
  if (!(d >= double(lowest) && d <= double(highest))) return false;
  out = int64_t(d);
  return true;
}

void typeQuery(VALUE* value, uint16_t kind) {
  value->memoLength = 0;
  switch (kind) {
    case kVfldDate: value->type = MXE_VT_JULIAN; value->length = 8; break;
    case kVfldInteger:
    case kVfldNumber:
      value->type = MXE_VT_NUMERIC;
      value->length = 10;
      value->decimals = kind == kVfldNumber ? 2 : 0;
      value->data.bytes[0] = 'N';
      break;
    case kVfldLogical: value->type = MXE_VT_LOGICAL; value->length = 1; break;
    default:
      value->type = MXE_VT_STRING;
      value->length = isText(kind) ? kind : 0;
      break;
  }
}

// --- storing -------------------------------------------------------------------

// Width and decimals of a number as its 15 significant digits show it, with
// trailing zeros after the point dropped (2.50 is 3 wide with 1 decimal).
void numberShape(double value, uint8_t& width, uint8_t& decimals) {
  char text[40];
  std::snprintf(text, sizeof text, "%.14e", std::fabs(value));
  std::string digits(1, text[0]);
  digits.append(text + 2, 14);
  const int point = std::atoi(std::strchr(text, 'e') + 1) + 1;  // digits before the decimal point
  while (int(digits.size()) > std::max(point, 0) && digits.back() == '0') digits.pop_back();
  const int places = std::max(0, int(digits.size()) - point);
  decimals = uint8_t(std::min(places, 255));
  width = uint8_t(std::min(std::max(point, 1) + places + 1, 255));
}

uint16_t putInteger(WORKAREA* area, TableArea& table, const Slot& slot, int32_t v) {
  if (slot.length == 3) return refuse();  // always a date
  os::store_le32(slot.bytes, uint32_t(v));
  slot.setTag(kVfldInteger);
  return stored(area, table);
}

uint16_t putDouble(WORKAREA* area, TableArea& table, const Slot& slot, double v) {
  if (slot.length == 3) return refuse();
  if (slot.length < kOverhead) {
    // Cut toward zero into the 4 bytes; a number beyond them (NaN too) is
    // refused, never stored as another.
    if (!(v > double(INT32_MIN) - 1 && v < double(INT32_MAX) + 1.0)) {
      reportIntegerOverflow(*slot.field);
      return 0;
    }
    return putInteger(area, table, slot, int32_t(v));
  }
  if (!std::isfinite(v)) return refuse();
  uint8_t width = 0, decimals = 0;
  numberShape(v, width, decimals);
  if (slot.length > kInlineNumberAbove) {
    slot.bytes[0] = width;
    slot.bytes[1] = decimals;
    os::store_le64(slot.bytes + 2, std::bit_cast<uint64_t>(v));
  } else {
    uint8_t record[kNumberRecordSize] = {kNumberRecordKind, width, decimals};
    os::store_le64(record + 3, std::bit_cast<uint64_t>(v));
    // The memo first: a failed write leaves the field as it was.
    const uint32_t block = writeToMemo(area, table, record, sizeof record);
    if (block == 0) return 0;
    os::store_le32(slot.extension(), block);
  }
  slot.setTag(kVfldNumber);
  return stored(area, table);
}

int digitsValue(std::string_view text, size_t from, size_t count) {
  int value = 0;
  for (size_t i = from; i < from + count && i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') break;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// A date as CCYYMMDD digits (blanks or non-digits count as 0).
uint16_t putDate(WORKAREA* area, TableArea& table, const Slot& slot, std::string_view date8) {
  if (slot.length == 4 || slot.length == 5) return refuse();  // always an integer
  vfldPackDate(slot.bytes, digitsValue(date8, 0, 4), digitsValue(date8, 4, 2), digitsValue(date8, 6, 2));
  slot.setTag(kVfldDate);
  return stored(area, table);
}

uint16_t putLogical(WORKAREA* area, TableArea& table, const Slot& slot, bool v) {
  if (slot.length < kOverhead) return refuse();
  slot.bytes[0] = v ? 1 : 0;
  slot.setTag(kVfldLogical);
  return stored(area, table);
}

uint16_t putTextAsText(WORKAREA* area, TableArea& table, const Slot& slot, std::string_view text) {
  if (text.size() > kVfldMaxText) return refuse(kErrMemoTooLong);
  const uint16_t dataLength = slot.dataLength();
  const uint16_t n = uint16_t(text.size());
  if (n <= slot.length - kTagSize) {
    std::memset(slot.bytes, ' ', dataLength);
    std::memcpy(slot.bytes, text.data(), n);
    slot.setTag(std::max(n, dataLength));
    return stored(area, table);
  }
  // The memo first: a failed write leaves the field as it was.
  const uint32_t block =
      writeToMemo(area, table, reinterpret_cast<const uint8_t*>(text.data()) + dataLength, n - dataLength);
  if (block == 0) return 0;
  std::memcpy(slot.bytes, text.data(), dataLength);
  os::store_le32(slot.extension(), block);
  slot.setTag(n);
  return stored(area, table);
}

// A text goes in by the field's present kind.
uint16_t putText(WORKAREA* area, TableArea& table, uint16_t index, const char* text) {
  const Slot slot = slotOf(table, index);
  const std::string_view value(text ? text : "", text ? strnlen(text, kVfldMaxText + 1) : 0);
  switch (const uint16_t kind = vfldKind(table, index)) {
    case kVfldInteger: {
      // All of the text's digits count: a number beyond the 4 bytes is
      // refused, and leading zeros cannot push its last digits off.
      int64_t whole = 0;
      if (!convStrToWholeWithin(value.data(), int(std::min<size_t>(value.size(), kMaxIntegerText)), INT32_MIN,
                                INT32_MAX, whole)) {
        reportIntegerOverflow(*slot.field);
        return 0;
      }
      return putInteger(area, table, slot, int32_t(whole));
    }
    case kVfldDate: return putDate(area, table, slot, value.substr(0, 8));
    case kVfldLogical:
    case kVfldNumber:
      // A text cannot be told apart from a wanted number or logical here.
      return refuse();
    default:
      if (kind == kNoKind) return refuse();
      return putTextAsText(area, table, slot, value);
  }
}

}  // namespace

void vfldPackDate(uint8_t* target, int year, int month, int day) {
  const uint32_t packed = (uint32_t(year & 0x7FFF) << 9) | (uint32_t(month & 0x0F) << 5) | uint32_t(day & 0x1F);
  target[0] = uint8_t(packed >> 16);
  target[1] = uint8_t(packed >> 8);
  target[2] = uint8_t(packed);
}

void vfldUnpackDate(const uint8_t* source, int& year, int& month, int& day) {
  const uint32_t packed = (uint32_t(source[0]) << 16) | (uint32_t(source[1]) << 8) | source[2];
  year = int(packed >> 9);
  month = int((packed >> 5) & 0x0F);
  day = int(packed & 0x1F);
}

uint16_t vfldKind(TableArea& table, uint16_t index) {
  const Slot slot = slotOf(table, index);
  switch (slot.length) {
    case 0: case 1: case 2: return kNoKind;
    case 3: return kVfldDate;
    case 4: return kVfldInteger;
    case 5:
      if (allBlank(slot.bytes, 5)) std::memset(slot.bytes, 0, 5);
      return kVfldInteger;
    default:
      if (allBlank(slot.extension(), kExtensionSize + kTagSize)) slot.setTag(slot.dataLength());
      return os::load_le16(slot.bytes + slot.length - kTagSize);
  }
}

uint16_t vfldGet(WORKAREA* area, TableArea& table, uint16_t index, VALUE* value, int emptyTest) {
  if (index >= table.fields.size()) return 0;
  const uint16_t kind = vfldKind(table, index);
  const Slot slot = slotOf(table, index);
  switch (value->type) {
    case MXE_VT_GET: typeQuery(value, kind); return 1;
    case MXE_VT_SHORT:
    case MXE_VT_LONG: {
      // A value the type asked cannot hold is reported and reads as 0, never as another number.
      const bool narrow = value->type == MXE_VT_SHORT;
      int64_t whole = 0;
      if (!wholeOf(area, table, slot, kind, narrow ? INT16_MIN : INT32_MIN, narrow ? INT16_MAX : INT32_MAX, whole)) {
        reportIntegerOverflow(*slot.field);
        whole = 0;
      }
      if (narrow) {
        value->data.i16 = int16_t(whole);
      } else {
        value->data.i32 = int32_t(whole);
      }
      break;
    }
    case MXE_VT_DOUBLE: {
      double d = 0;
      const bool number = doubleOf(area, table, slot, kind, d);
      value->data.d = d;
      if (emptyTest) value->empty = number ? 0 : 1;
      break;
    }
    case MXE_VT_LOGICAL:
      value->data.i32 = kind == kVfldLogical && slot.bytes[0] ? 1 : 0;
      if (emptyTest) value->empty = kind == kVfldLogical ? 0 : 1;
      break;
    case MXE_VT_JULIAN: {
      value->data.i32 = 0;
      if (kind != kVfldDate || packedDateEmpty(slot.bytes)) break;
      double julian = 0;
      if (convDateToJulian(dateDigits(slot.bytes), julian, dateSettingsOf(taskOf(area))) == 0)
        value->data.i32 = int32_t(julian);
      break;
    }
    case MXE_VT_STRING:
      copyText(value->data.ptr, textOf(area, table, slot, kind, kMaxTextOut), kMaxTextOut + 1);
      break;
    case MXE_VT_DATE_STRING: {
      const std::string text =
          kind == kVfldDate && !packedDateEmpty(slot.bytes)
              ? convDateToPicture(dateDigits(slot.bytes), datePictureOf(taskOf(area)))
              : std::string();
      copyText(value->data.ptr, text, MXE_DATE_PICTURE_SIZE);
      break;
    }
    case MXE_VT_MEMO:
    case MXE_VT_PICTURE:
      // The host frees what comes back here: a "V" field hands out no block.
      value->data.ptr = nullptr;
      value->memoLength = 0;
      break;
    case MXE_VT_BLOB:
      value->memoLength = 0;
      reportCode(kErrMemoFieldRequired);
      break;
    default: break;
  }
  return 1;
}

uint16_t vfldPut(WORKAREA* area, TableArea& table, uint16_t index, VALUE* value) {
  if (index >= table.fields.size()) return 0;
  const Slot slot = slotOf(table, index);
  if (slot.length < 3) return refuse();
  switch (value->type) {
    case MXE_VT_SHORT: return putInteger(area, table, slot, value->data.i16);
    case MXE_VT_LONG: return putInteger(area, table, slot, value->data.i32);
    case MXE_VT_DOUBLE: return putDouble(area, table, slot, value->data.d);
    case MXE_VT_JULIAN: {
      // An empty date writes nothing.
      if (value->data.i32 == 0) return 1;
      const std::string date = convJulianToDate(value->data.i32, dateSettingsOf(taskOf(area)));
      // A day beyond the years 0 to 9999 has no date digits: it would be stored as no date.
      if (date[0] == ' ') {
        reportDateOutOfRange(*slot.field);
        return 0;
      }
      return putDate(area, table, slot, date);
    }
    case MXE_VT_DATE_STRING: {
      const char* text = static_cast<const char*>(value->data.ptr);
      TASKSTATE* task = taskOf(area);
      return putDate(area, table, slot,
                     convPictureToDate(text ? std::string_view(text, strnlen(text, 64)) : std::string_view(),
                                       datePictureOf(task), dateSettingsOf(task)));
    }
    case MXE_VT_LOGICAL: return putLogical(area, table, slot, value->data.i32 != 0);
    case MXE_VT_STRING:
    case MXE_VT_MEMO: return putText(area, table, index, static_cast<const char*>(value->data.ptr));
    case MXE_VT_PICTURE:
    case MXE_VT_BLOB_FILE:
    case MXE_VT_BLOB:
      value->memoLength = 0;
      return refuse(kErrMemoFieldRequired);
    default: return refuse();
  }
}

std::optional<std::string> vfldWholeText(WORKAREA* area, TableArea& table, uint16_t field) {
  if (field >= table.fields.size() || table.fields[field].type != 'V') return std::nullopt;
  const uint16_t kind = vfldKind(table, field);
  if (!isText(kind) || table.fields[field].length < kOverhead) return std::nullopt;
  return storedText(area, table, slotOf(table, field), kind, kVfldMaxText);
}

bool vfldRewriteMemos(WORKAREA* area, TableArea& table, bool scrambled) {
  // Every part is read as the record is stored now, though a write may
  // already have marked the record for its new form.
  const uint8_t storedMark = table.record[0];
  uint8_t newMark = storedMark;
  for (uint16_t i = 0; i < table.fields.size(); ++i) {
    if (table.fields[i].type != 'V') continue;
    const Slot slot = slotOf(table, i);
    const size_t length = memoPartLength(slot, vfldKind(table, i));
    if (length == 0) continue;
    table.record[0] = storedMark;
    const std::optional<std::string> part = readFromMemo(area, table, os::load_le32(slot.extension()), length);
    if (!part) continue;
    const uint8_t key = area->passwordSet;
    area->passwordSet = scrambled;
    const uint32_t block = writeToMemo(area, table, reinterpret_cast<const uint8_t*>(part->data()), part->size());
    area->passwordSet = key;
    newMark = table.record[0];
    if (block == 0) {
      table.record[0] = storedMark;
      return false;
    }
    os::store_le32(slot.extension(), block);
  }
  table.record[0] = newMark;
  return true;
}

}  // namespace mxe::driver
