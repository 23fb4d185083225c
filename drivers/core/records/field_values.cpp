#include "records/field_values.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "area/dbf_header.h"
#include "base/driver_context.h"
#include "base/driver_profile.h"
#include "base/errors.h"
#include "base/index_format.h"
#include "base/memo_format.h"
#include "core/index/number_text_key.h"
#include "file/dbf_file.h"
#include "os/endian.h"
#include "records/binary_field_values.h"
#include "records/record_io.h"
#include "records/record_write.h"
#include "records/text_values.h"
#include "records/value_refusals.h"
#include "records/variable_fields.h"
#include "values/dates.h"
#include "values/number_text.h"

namespace mxe::driver {

namespace {

constexpr uint16_t kMaxCopy = 1023;
constexpr size_t kMaxMemoText = 65518;
constexpr int32_t kErrMemoMemory = 3800;  // "Memo memory allocation error"
constexpr uint8_t kBlobHeaderSize = 16;

MemoFormat& memos() { return *driverProfile().memoFormat; }

bool allBlank(const uint8_t* p, size_t n) {
  return std::all_of(p, p + n, [](uint8_t c) { return c == ' '; });
}

// The field's first n bytes, blank-padded when the field is shorter (a
// foreign table may have a date field of fewer than 8 bytes).
std::string fieldBytes(const TableArea& table, const DbfField& field, size_t n) {
  std::string bytes(reinterpret_cast<const char*>(table.record + field.offset), std::min<size_t>(n, field.length));
  bytes.resize(n, ' ');
  return bytes;
}

// The number a numeric field holds, read in one pass over the record's bytes
// when it has the usual form (the one tag builds read too); any other form,
// and an integer with decimals or more than 9 digits, goes to `convert`.
template <class Number, class Convert>
Number numberOfField(const uint8_t* text, int length, Convert&& convert) {
  index::ShortNumber number;
  if (length < 0 || !index::readShortNumber(text, size_t(length), number)) return convert();
  if constexpr (std::is_integral_v<Number>) {
    if (number.decimals != 0 || number.digits > 9) return convert();
    return Number(number.negative ? -number.mantissa : number.mantissa);
  } else {
    return number.value();
  }
}

// The whole number of a field's text, when the type asked (within
// [lowest, highest]) can hold it; one it cannot hold is reported and reads
// as 0, never as another number the caller would take for the field's.
int64_t wholeOfText(const DbfField& field, const uint8_t* text, int length, int64_t lowest, int64_t highest) {
  int64_t whole = 0;
  if (convStrToWholeWithin(reinterpret_cast<const char*>(text), length, lowest, highest, whole)) return whole;
  reportIntegerOverflow(field);
  return 0;
}

// The block number of a memo field whose pointer is binary, or -1 when the field has none.
int32_t binaryMemoPointer(const WORKAREA* area, const TableArea& table, const DbfField& field) {
  if (field.type != 'M') return -1;
  const uint8_t* p = table.record + field.offset;
  if (table.version() == kVersionBacklink && field.length == 4) return allBlank(p, 4) ? 0 : int32_t(os::load_le32(p));
  if (driverProfile().zmtMemoPointers && !area->dbtMemos && field.length >= 10) {
    const bool empty = (p[0] == ' ' && p[1] == ' ') || (p[0] == 0 && p[1] == 0) || allBlank(p + 6, 4);
    return empty ? 0 : int32_t(os::load_le32(p + 6));
  }
  return -1;
}

void storeText(TableArea& table, const DbfField& field, std::string_view text) {
  uint8_t* p = table.record + field.offset;
  const size_t n = std::min<size_t>(text.size(), field.length);
  std::memcpy(p, text.data(), n);
  std::memset(p + n, ' ', field.length - n);
}

// A number's text written straight over the field, blanks past the 128
// characters a number's text has at most.
void storeNumber(TableArea& table, const DbfField& field, double number) {
  uint8_t* p = table.record + field.offset;
  const size_t n = convDoubleToText(number, field.length, field.decimals, reinterpret_cast<char*>(p));
  if (n < field.length) std::memset(p + n, ' ', field.length - n);
}

void storeNumber(TableArea& table, const DbfField& field, int32_t number) {
  uint8_t* p = table.record + field.offset;
  const size_t n = convWholeToText(number, field.length, field.decimals, reinterpret_cast<char*>(p));
  if (n < field.length) std::memset(p + n, ' ', field.length - n);
}

uint16_t writeBlob(WORKAREA* area, TableArea& table, const DbfField& field, const char* tag,
                   const uint8_t* data, int32_t length, bool withHeader) {
  uint8_t header[kBlobHeaderSize] = {};
  std::memcpy(header, tag, 8);
  header[9] = 0x1A;
  header[10] = 0x0B;
  header[11] = 0x0C;
  os::store_le32(header + 12, uint32_t(length));
  return memos().writeBinary(area, table.record + field.offset, field.length, withHeader ? header : nullptr, data,
                             length)
             ? 1
             : 0;
}

uint16_t putBlobFromFile(WORKAREA* area, TableArea& table, const DbfField& field, VALUE* value) {
  if (field.type != 'M') {
    reportCode(kErrMemoFieldRequired);
    return 0;
  }
  const char* name = static_cast<const char*>(value->data.ptr);
  DbfFile* file = name ? fioOpen(taskOf(area), name, kOpenShared | kOpenReadOnly, area->openMode) : nullptr;
  if (!file) return 0;
  const int64_t size = fioFileSize(file);
  if (size <= 0) {
    fioClose(file);
    reportCode(kErrZeroLengthFile);
    return 0;
  }
  std::vector<uint8_t> bytes(size_t(size) + 1);
  fioSeek(file, 0, 0);
  const int64_t got = fioReadBig(file, bytes.data(), size_t(size));
  fioClose(file);
  if (got != size) return 0;
  const char* tag = value->type == MXE_VT_PICTURE ? "@ZORPIC@" : "@R_BLOB@";
  const uint16_t result = writeBlob(area, table, field, tag, bytes.data(), int32_t(size), true);
  if (result) goHot(area, table);
  return result;
}

// The memo text of field n into a block from the host's allocate, which the
// host releases; the value's length is the line width. A text put since the
// record was read is written first, so the reader sees what was put.
uint16_t getMemoText(WORKAREA* area, TableArea& table, uint16_t n, VALUE* value) {
  const DbfField& field = table.fields[n - 1];
  if (table.memoCache.pending() && table.memoCache.find(n - 1)) flushMemoCache(area, table);
  const int lineWidth = value->length;
  value->data.ptr = nullptr;
  value->memoLength = 0;
  const uint8_t* bytes = table.record + field.offset;
  if (memos().isPicture(area, bytes, field.length) || memos().binaryKind(area, bytes, field.length) == 1) return 1;
  const std::optional<std::string> text = memos().readText(area, bytes, field.length, lineWidth);
  if (!text) return 1;
  const COREFUNCTABLE* core = driverContext().core;
  char* block = core && core->allocate ? static_cast<char*>(core->allocate(uint32_t(text->size() + 1))) : nullptr;
  if (!block) {
    reportCode(kErrMemoMemory);
    return 1;
  }
  std::memcpy(block, text->data(), text->size());
  block[text->size()] = 0;
  value->data.ptr = block;
  value->memoLength = int32_t(text->size());
  return 1;
}

}  // namespace

void copyValueText(void* out, std::string_view text, size_t capacity) {
  if (!out || capacity == 0) return;
  const size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(out, text.data(), n);
  static_cast<char*>(out)[n] = 0;
}

uint16_t getFieldValue(WORKAREA* area, TableArea& table, uint16_t n, VALUE* value, int emptyTest) {
  if (table.recNo < 1) return 0;
  if (n > table.fields.size()) return 0;
  const DbfField& field = table.fields[n - 1];
  const uint8_t* text = table.record + field.offset;
  TASKSTATE* task = taskOf(area);
  value->decimals = field.decimals;
  value->position = uint16_t(field.offset + 1);
  if (field.type == 'V') return vfldGet(area, table, uint16_t(n - 1), value, emptyTest);
  if (const BinaryForm form = binaryFormOf(field.type, field.length);
      form != BinaryForm::kNone && readsFieldBytes(value->type))
    return getBinaryValue(area, table, field, form, value, emptyTest);
  if (value->type != MXE_VT_PICTURE && value->type != MXE_VT_MEMO) value->length = field.length;
  const int copyLength = std::min<int>(field.length, kMaxCopy);
  switch (value->type) {
    case MXE_VT_GET:
      value->memoLength = 0;
      switch (field.type) {
        case 'C': value->type = MXE_VT_STRING; break;
        case 'N': case 'F': value->type = MXE_VT_NUMERIC; value->data.bytes[0] = uint8_t(field.type); break;
        case 'D': value->type = MXE_VT_JULIAN; break;
        case 'L': value->type = MXE_VT_LOGICAL; break;
        case 'G': value->type = MXE_VT_GENERAL; break;
        case 'M':
          value->type = MXE_VT_MEMO;
          value->length = field.length;
          if (memos().isPicture(area, text, field.length)) {
            value->type = MXE_VT_PICTURE;
            value->memoLength = memos().binaryLength(area, text, field.length);
          } else if (int kind = memos().binaryKind(area, text, field.length); kind == 1) {
            value->type = MXE_VT_BLOB_FILE;
            value->memoLength = memos().binaryLength(area, text, field.length);
          } else if (kind == 2) {
            // Binary data stored without a header is binary data all the same.
            if (memos().storedAsBinary(area, text, field.length)) value->type = MXE_VT_BLOB_FILE;
            value->memoLength = memos().binaryLength(area, text, field.length);
          }
          break;
        default: break;
      }
      break;
    case MXE_VT_SHORT:
      value->data.i16 = int16_t(wholeOfText(field, text, copyLength, INT16_MIN, INT16_MAX));
      break;
    case MXE_VT_LONG: {
      const int32_t pointer = binaryMemoPointer(area, table, field);
      value->data.i32 = pointer >= 0 ? pointer : numberOfField<int32_t>(text, copyLength, [&] {
        return int32_t(wholeOfText(field, text, copyLength, INT32_MIN, INT32_MAX));
      });
      break;
    }
    case MXE_VT_DOUBLE: {
      const int32_t pointer = driverProfile().zmtMemoPointers ? binaryMemoPointer(area, table, field) : -1;
      value->data.d = pointer >= 0 ? double(pointer) : numberOfField<double>(text, copyLength, [&] {
        return convStrToDouble(reinterpret_cast<const char*>(text), copyLength, driverContext().decimalSeparator);
      });
      if (emptyTest && value->data.d == 0) {
        value->empty = allBlank(text, size_t(copyLength)) || text[0] == '*' || text[0] == '#' ? 1 : 0;
      }
      break;
    }
    case MXE_VT_JULIAN: {
      if (field.type != 'D') break;
      // Read on every record of a scan: the bytes stay where they are.
      char date[8];
      std::memset(date, ' ', sizeof date);
      std::memcpy(date, text, std::min<size_t>(sizeof date, field.length));
      if (allBlank(reinterpret_cast<const uint8_t*>(date), sizeof date)) break;
      double julian = 0;
      if (convDateToJulian(std::string_view(date, sizeof date), julian, dateSettingsOf(task)) == 0)
        value->data.i32 = int32_t(julian);
      break;
    }
    case MXE_VT_LOGICAL: {
      if (field.type != 'L') break;
      const uint8_t c = text[0];
      value->data.i32 = (c == 'T' || c == 'Y' || c == 't' || c == 'y') ? 1 : 0;
      if (emptyTest) value->empty = std::strchr("FNTYfnty", c) && c ? 0 : 1;
      break;
    }
    case MXE_VT_STRING:
      copyValueText(value->data.ptr, std::string_view(reinterpret_cast<const char*>(text), size_t(copyLength)), kMaxCopy + 1);
      break;
    case MXE_VT_DATE_STRING: {
      if (field.type != 'D') break;
      copyValueText(value->data.ptr, convDateToPicture(fieldBytes(table, field, 8), datePictureOf(task)), MXE_DATE_PICTURE_SIZE);
      break;
    }
    case MXE_VT_MEMO:
      if (field.type != 'M') break;
      return getMemoText(area, table, n, value);
    case MXE_VT_PICTURE:
      value->data.ptr = nullptr;
      if (field.type == 'M' && memos().isPicture(area, text, field.length)) {
        memos().toClipboard(area, text, field.length);
      } else {
        reportCode(kErrBitmapRequired);
      }
      break;
    case MXE_VT_BLOB: {
      // The caller's buffer holds memoLength bytes; never more is copied.
      const size_t capacity = value->memoLength > 0 ? size_t(value->memoLength) : 0;
      value->memoLength = 0;
      if (field.type != 'M') {
        reportCode(kErrMemoFieldRequired);
        break;
      }
      const int kind = memos().isPicture(area, text, field.length) ? 3 : memos().binaryKind(area, text, field.length);
      if (kind == 0) {
        reportCode(kErrBlobRequired);
        break;
      }
      const int32_t stored = memos().readBinary(area, text, field.length, kind == 2, static_cast<uint8_t*>(value->data.ptr),
                                                value->data.ptr ? capacity : 0);
      if (stored > 0) value->memoLength = int32_t(std::min<size_t>(size_t(stored), capacity));
      break;
    }
    default:
      break;
  }
  return 1;
}

// Hot: runs for every record a data-changing statement walks or writes. Kept
// together, this code misses less after each system write, which leaves the
// processor's caches and page translations cold.
[[gnu::hot]] uint16_t putValue(WORKAREA* area, TableArea& table, uint16_t n, VALUE* value) {
  if (table.recNo < 1) {
    reportCode(kErrRecordNumber);
    return 0;
  }
  if (n == 0 || n > table.fields.size()) return 0;
  const DbfField& field = table.fields[n - 1];
  TASKSTATE* task = taskOf(area);
  if (field.type == 'V') return vfldPut(area, table, uint16_t(n - 1), value);
  if (const BinaryForm form = binaryFormOf(field.type, field.length);
      (form != BinaryForm::kNone || storedInUnknownForm(table, field)) && writesFieldBytes(value->type))
    return putBinaryValue(area, table, field, form, value);
  if (value->type != MXE_VT_MEMO) value->length = field.length;
  value->decimals = field.decimals;
  switch (value->type) {
    case MXE_VT_SHORT:
      storeNumber(table, field, value->data.i16);
      break;
    case MXE_VT_LONG:
      storeNumber(table, field, value->data.i32);
      break;
    case MXE_VT_DOUBLE:
      storeNumber(table, field, value->data.d);
      break;
    case MXE_VT_JULIAN: {
      const std::string date = value->data.i32 == 0 ? std::string(8, ' ')
                                                    : convJulianToDate(value->data.i32, dateSettingsOf(task));
      // A day beyond the years the field's digits can show has no text: a
      // blank would lose the value without a word. Year 0 has digits, but
      // other programs refuse a table whose date field holds it.
      if (value->data.i32 != 0 && (date[0] == ' ' || (field.type == 'D' && date.starts_with("0000")))) {
        reportDateOutOfRange(field);
        return 0;
      }
      storeText(table, field, date);
      break;
    }
    case MXE_VT_LOGICAL:
      table.record[field.offset] = value->data.i32 ? 'T' : 'F';
      break;
    case MXE_VT_STRING: {
      const char* text = static_cast<const char*>(value->data.ptr);
      if (takesValueText(field)) [[unlikely]] {
        // The value the text names, never the text cut to the field.
        if (!storeValueText(area, table, field, text ? std::string_view(text) : std::string_view())) return 0;
        break;
      }
      storeText(table, field, text ? std::string_view(text, strnlen(text, field.length)) : std::string_view());
      break;
    }
    case MXE_VT_DATE_STRING: {
      const char* text = static_cast<const char*>(value->data.ptr);
      const std::string date = convPictureToDate(text ? std::string_view(text, strnlen(text, 64)) : std::string_view(),
                                                 datePictureOf(task), dateSettingsOf(task));
      if (field.type == 'D' && date.starts_with("0000")) {
        reportDateOutOfRange(field);
        return 0;
      }
      std::memcpy(table.record + field.offset, date.data(), std::min<size_t>(8, field.length));
      break;
    }
    case MXE_VT_MEMO: {
      const uint8_t* p = table.record + field.offset;
      // What the field holds is read to tell a picture or binary data: a read
      // that failed (reported) tells nothing, and the put fails.
      const uint64_t reportsBefore = reportsMade();
      const bool binary =
          field.type != 'M' || memos().isPicture(area, p, field.length) || memos().binaryKind(area, p, field.length) == 1;
      if (reportsMade() != reportsBefore) return 0;
      if (binary) {
        reportCode(kErrMemoFieldRequired);
        return 0;
      }
      const char* text = static_cast<const char*>(value->data.ptr);
      const size_t length = text ? strnlen(text, kMaxMemoText + 1) : 0;
      if (length > kMaxMemoText) {
        reportCode(kErrMemoTooLong);
        return 0;
      }
      // The text is written with the record: a memo file that cannot even be
      // opened fails the put now, not silently later.
      if (length > 0 && !table.memoOpen && !memos().open(area)) {
        reportCode(kErrMemoWrite);
        return 0;
      }
      table.memoCache.put(std::string_view(text ? text : "", length), n - 1);
      break;
    }
    case MXE_VT_PICTURE:
    case MXE_VT_BLOB_FILE:
      return putBlobFromFile(area, table, field, value);
    case MXE_VT_BLOB: {
      if (field.type != 'M') {
        value->memoLength = 0;
        reportCode(kErrMemoFieldRequired);
        return 0;
      }
      const bool header = area->dbtMemos || (task && task->binaryMemoHeader);
      const uint16_t result = writeBlob(area, table, field, "@R_BLOB@", static_cast<const uint8_t*>(value->data.ptr),
                                        value->memoLength, header);
      if (!result) {
        value->memoLength = 0;
        return 0;
      }
      goHot(area, table);
      return 1;
    }
    default:
      break;
  }
  goHot(area, table);
  return 1;
}

uint16_t putRecord(WORKAREA* area, TableArea& table, const uint8_t* image) {
  // The phantom record is no record: an image put there would be committed
  // by nothing, and the caller told it was taken.
  if (table.recNo < 1 || table.eof) {
    reportCode(kErrRecordNumber);
    return 0;
  }
  // A new record not written yet takes the image for its first write: written
  // blank first, a failure of the write after would leave a blank record.
  if (!newRecordUnwritten(table) && !flushArea(area, table)) return 0;
  if (image) std::memcpy(table.record, image, table.recordLength);
  goHot(area, table);
  return 1;
}

uint16_t tableInfo(WORKAREA* area, TableArea& table, uint16_t code, VALUE* value) {
  TASKSTATE* task = taskOf(area);
  switch (code) {
    case 1: copyValueText(value->data.ptr, table.fileName, kInfoTextCapacity); return 1;
    case 2: copyValueText(value->data.ptr, table.alias, kInfoTextCapacity); return 1;
    case 3: {
      char date[16];
      std::snprintf(date, sizeof date, "%04d%02d%02d", headerYear(table.header[dbf::kYear]) % 10000,
                    table.header[dbf::kMonth] % 100, table.header[dbf::kDay] % 100);
      copyValueText(value->data.ptr, convDateToPicture(date, datePictureOf(task)), kInfoTextCapacity);
      return 1;
    }
    case 4: value->data.i32 = table.recordLength; return 1;
    case 5:
      if (value->data.i32 != 0) {
        lazyRead(area, table);
        value->data.i32 = table.record[0] == 'E' || table.record[0] == 'D' ? 1 : 0;
      } else {
        const uint8_t v = table.version();
        value->data.i32 = v == 0x06 || v == 0x86 || v == 0xE6 || v == 0xF6 ? 1 : 0;
      }
      return 1;
    case 6: value->data.i16 = table.readOnly ? 1 : !table.shared ? 2 : 0; return 1;
    case 95: return gatherAppends(area, table, value->data.i32) ? 1 : 0;
    case 97:
      // Turbo read on (nonzero) or off for this area's table; a run read
      // before the switch is dropped either way.
      table.turboRead = value->data.i32 != 0;
      table.readRun.drop();
      return 1;
    case 96:
      // Commit level none (nonzero) or another: at another level every
      // commit puts its changes in the file, so what waited goes there now.
      table.commitsMayWait = value->data.i32 != 0;
      return table.commitsMayWait || fioCacheFlush(table.file, false) ? 1 : 0;
    case 98: {
      // A full commit must outlive the process: what the driver still holds
      // in its caches goes to the system first, the memo texts and the keys
      // before the table that refers to them, so that a writer killed
      // half-way leaves memo blocks and keys no record counts yet, never a
      // record without them. The table's blocks are dropped as they are
      // written, so that the next commit writes its blocks in the order they
      // were changed: an appended record before the header that counts it.
      table.fullCommits = true;
      // A shared table's every write under full commits is on the disk when
      // it returns (its records, memos and keys synced under its locks):
      // what is left to put there is what the writes did after they landed
      // (the blocks a memo file freed). A step of that which fails takes
      // nothing from a commit that has landed.
      std::optional<ReportsWithheld> landedAlready;
      const bool writesSynced = table.shared && !table.fileLocked();
      if (writesSynced) landedAlready.emplace();
      bool ok = !table.memoOpen || memos().flushCache(area, false);
      // A shared table's writes put their pages in the files themselves,
      // under their own index locks: only those held under the file lock,
      // and an exclusive table's, wait for the commit.
      if (area->orderCount > 0 && (!table.shared || table.fileLocked()) &&
          !driverProfile().indexFormat->writeChangedPages(area))
        ok = false;
      ok = fioCacheFlush(table.file, true) && ok;
      ok = fioFlushToDisk(table.file) && ok;
      if (table.memoOpen) ok = memos().flushToDisk(area) && ok;
      // An exclusive table's changes are all in the files: its write mark
      // goes. One that could not be taken out stays (the close tries again):
      // the changes are on the disk all the same, and the commit has landed.
      if (ok && area->orderCount > 0 && !table.shared) {
        const ReportsWithheld closeTriesAgain;
        driverProfile().indexFormat->settleWrites(area);
      }
      return ok || writesSynced ? 1 : 0;
    }
    case 99: {
      // Blocks or held records that could not be written are lost: the
      // flush must say so.
      const bool ok = fioCacheFlush(table.file, true);
      if (table.memoOpen) memos().flushCache(area, true);
      return ok ? 1 : 0;
    }
    default: return 1;
  }
}

}  // namespace mxe::driver
