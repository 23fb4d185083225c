#include "records/key_check.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/driver_profile.h"
#include "base/errors.h"
#include "base/memo_format.h"
#include "file/dbf_file.h"
#include "records/record_position.h"
#include "records/record_scrambling.h"
#include "values/binary_fields.h"

namespace mxe::driver {

namespace {

// Enough decoded records that noise cannot pass for a table by chance,
// found among the first records only: the check must stay cheap on a large
// table that holds few scrambled records.
constexpr size_t kWitnesses = 16;
constexpr int32_t kRecordsLooked = 4096;
constexpr size_t kReadBytes = 64512;

TagWitness tagWitness = nullptr;

// The bytes a field of this type may hold when it was written by any
// writer (a NUL where some leave a value empty, a decimal comma some put
// into numbers); null for types whose every byte may be a value.
const char* bytesOf(const DbfField& field) {
  static constexpr char kNumber[] = " 0123456789+-.,eE*";
  static constexpr char kDate[] = " 0123456789";
  static constexpr char kLogical[] = " ?TtFfYyNn";
  switch (field.type) {
    case 'N':
    case 'F':
      return kNumber;
    case 'D':
      return field.length == 8 ? kDate : nullptr;
    case 'L':
      return kLogical;
    default:
      return nullptr;
  }
}

bool fitsBytes(const uint8_t* bytes, size_t length, const char* form) {
  for (size_t i = 0; i < length; ++i)
    if (bytes[i] != 0 && !std::strchr(form, bytes[i])) return false;
  return true;
}

// A date-time holds no day or one of the years 1 to 9999, and a time within
// its day: noise lies outside both nearly always. Integers, doubles and
// currencies take every bit pattern as some value.
bool dateTimeFits(const uint8_t* bytes) {
  constexpr int32_t kFirstDay = 1721426, kLastDay = 5373484, kMillisecondsPerDay = 86400000;
  if (binaryFieldEmpty(BinaryForm::kDateTime, bytes)) return true;
  const StoredDateTime value = binaryDateTime(bytes);
  return value.day >= kFirstDay && value.day <= kLastDay && value.milliseconds >= 0 &&
         value.milliseconds <= kMillisecondsPerDay;
}

// A field whose decoded bytes tell a table key from noise: numbers, dates
// and logicals by their characters, date-times by their ranges, memo
// fields by whether their reference names a memo of the memo file, opened
// here as a read of a memo would (some writers leave the header's memo
// flag out).
bool hasForm(WORKAREA* area, const DbfField& field) {
  if (field.type == 'M') return driverProfile().memoFormat->open(area);
  return bytesOf(field) || binaryFormOf(field.type, field.length) == BinaryForm::kDateTime;
}

bool fitsForm(WORKAREA* area, const DbfField& field, const uint8_t* record) {
  const uint8_t* bytes = record + field.offset;
  if (field.type == 'M') return driverProfile().memoFormat->namesAMemo(area, bytes, field.length);
  if (const char* form = bytesOf(field)) return fitsBytes(bytes, field.length, form);
  return dateTimeFits(bytes);
}

}  // namespace

void setTagWitness(TagWitness witness) { tagWitness = witness; }

bool keyDecodesTable(WORKAREA* area, TableArea& table, bool* whole) {
  if (whole) *whole = true;
  std::vector<const DbfField*> formed;
  for (const DbfField& field : table.fields)
    if (hasForm(area, field)) formed.push_back(&field);
  const bool tagged = tagWitness && std::any_of(table.orders.begin(), table.orders.end(),
                                                [](const auto& order) { return order != nullptr; });
  if (formed.empty() && !tagged) return true;
  const size_t length = table.recordLength;
  const int32_t count = std::min(countRecords(table), kRecordsLooked);
  const int32_t perChunk = int32_t(std::max<size_t>(kReadBytes / length, 1));
  std::vector<uint8_t> chunk(size_t(perChunk) * length);
  std::vector<DecodedRecord> decoded;
  for (int32_t first = 1; first <= count && decoded.size() < kWitnesses; first += perChunk) {
    const int32_t n = std::min(perChunk, count - first + 1);
    const size_t bytes = size_t(n) * length;
    // A table that cannot be read here is judged by what was read: the
    // operation itself meets the failure and reports it.
    bool read = false;
    {
      const ReportsWithheld operationTells;
      read = fioSeek(table.file, table.recordOffset(first), 0) >= 0 &&
             fioReadBig(table.file, chunk.data(), bytes) == int64_t(bytes);
    }
    if (!read) {
      if (whole) *whole = false;
      break;
    }
    for (int32_t i = 0; i < n && decoded.size() < kWitnesses; ++i) {
      uint8_t* record = chunk.data() + size_t(i) * length;
      if (!scrambledMark(record[0])) continue;
      unscrambleKeyedRecord(area, record, length);
      decoded.push_back({first + i, std::vector<uint8_t>(record, record + length)});
    }
  }
  if (decoded.empty()) return true;
  if (formed.empty()) return tagWitness(area, table, decoded).value_or(true);
  const auto fitting = std::count_if(decoded.begin(), decoded.end(), [&](const DecodedRecord& record) {
    return std::all_of(formed.begin(), formed.end(),
                       [&](const DbfField* field) { return fitsForm(area, *field, record.image.data()); });
  });
  // The right key decodes every record into its forms, save a damaged one;
  // a wrong one hardly any.
  return size_t(fitting) * 2 >= decoded.size();
}

std::string wrongKeyText(const TableArea& table) {
  return table.fileName +
         ": the password set does not decode the table's records; set the password the table was protected with";
}

bool refusedWrongKey(WORKAREA* area, TableArea& table) {
  bool whole = true;
  if (keyDecodesTable(area, table, &whole)) {
    table.keyChecked = whole;
    return false;
  }
  reportError(kErrPasswordRequired, wrongKeyText(table).c_str());
  return true;
}

}  // namespace mxe::driver
