#include "crypt/table_encryption.h"

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "area/dbf_header.h"
#include "base/driver_context.h"
#include "base/driver_profile.h"
#include "base/errors.h"
#include "base/memo_format.h"
#include "base/pack_progress.h"
#include "file/dbf_file.h"
#include "locks/lock_scheme.h"
#include "navigation/navigation.h"
#include "records/key_check.h"
#include "records/record_io.h"
#include "records/record_write.h"
#include "records/record_scrambling.h"
#include "records/variable_fields.h"

namespace mxe::driver {

namespace {

constexpr int32_t kErrWriteLocked = 8250;
constexpr int kHeaderStampSize = 8;  // version, date, record count

LockScheme& locks() { return *driverProfile().lockScheme; }
MemoFormat& memos() { return *driverProfile().memoFormat; }

enum class Direction { Scramble, Unscramble };

// The version byte a converted table carries. A scrambled table of every
// memo kind says so in its version byte; the DBT kinds only while the task
// admits them, as for opening them.
uint8_t convertedVersion(uint8_t version, Direction direction, bool dbtAllowed) {
  struct Pair {
    uint8_t plain, scrambled;
    bool dbt;
  };
  static constexpr Pair kPairs[] = {{0x03, 0x06, false}, {0xE5, 0xE6, false}, {0xF5, 0xF6, false}, {0x83, 0x86, true}};
  for (const Pair& pair : kPairs) {
    if (pair.dbt && !dbtAllowed) continue;
    if (direction == Direction::Scramble && version == pair.plain) return pair.scrambled;
    if (direction == Direction::Unscramble && version == pair.scrambled) return pair.plain;
  }
  return version;
}

// Memo texts move with their records when the table has memo fields and its
// memo file is one that scrambles texts (a DBT memo file never does). The
// memo file is found as a memo write finds it, whatever the header's memo
// flag says: some writers leave it out, and a write under the key scrambles
// the texts all the same.
bool convertsMemos(WORKAREA* area, const TableArea& table) {
  const uint8_t version = table.version();
  if (version == 0x83 || version == 0x86 || area->dbtMemos) return false;
  const bool memoFields =
      std::any_of(table.fields.begin(), table.fields.end(), [](const DbfField& field) { return field.type == 'M'; });
  return memoFields && memos().open(area);
}

// While a table is converted no order is maintained (no key changes: the
// plain records stay the same); the orders come back however it ends.
class OrdersSetAside {
 public:
  OrdersSetAside(WORKAREA* area, TableArea& table)
      : area_(area), table_(table), slot_(area->controllingOrder), count_(area->orderCount),
        order_(table.controllingOrder) {
    area_->controllingOrder = 0;
    area_->orderCount = 0;
    table_.controllingOrder = nullptr;
  }
  ~OrdersSetAside() {
    area_->controllingOrder = slot_;
    area_->orderCount = count_;
    table_.controllingOrder = order_;
  }
  OrdersSetAside(const OrdersSetAside&) = delete;
  OrdersSetAside& operator=(const OrdersSetAside&) = delete;

 private:
  WORKAREA* area_;
  TableArea& table_;
  uint16_t slot_, count_;
  DbfOrder* order_;
};

// Puts the text memos of the current record into the memo cache as their
// stored bytes say them (not the cleaned reading text), unscrambled where
// the record is stored scrambled: written from there in the new form, a
// conversion changes no byte of a text. False after a report: a memo that
// could not be read whole must not be converted from what was read.
bool putMemosToConvert(WORKAREA* area, TableArea& table) {
  for (size_t i = 0; i < table.fields.size(); ++i) {
    const DbfField& field = table.fields[i];
    if (field.type != 'M') continue;
    uint8_t* bytes = table.record + field.offset;
    const uint64_t reportsBefore = reportsMade();
    if (memos().isPicture(area, bytes, field.length) || memos().binaryKind(area, bytes, field.length) == 1) {
      if (reportsMade() != reportsBefore) return false;
      continue;
    }
    const int32_t length = memos().readBinary(area, bytes, field.length, 1, nullptr, 0);
    if (reportsMade() != reportsBefore) return false;
    if (length <= 0) continue;
    std::vector<uint8_t> text(static_cast<size_t>(length));
    if (memos().readBinary(area, bytes, field.length, 1, text.data(), text.size()) != length ||
        reportsMade() != reportsBefore) {
      if (reportsMade() == reportsBefore) reportCode(kErrMemoRead);
      return false;
    }
    if (area->passwordSet && scrambledMark(table.record[0]))
      cryptDecodeBytes(text.data(), text.data(), area->tableKey, text.size());
    table.memoCache.put(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), int(i));
  }
  return true;
}

// Erases the plain texts conversions replaced (TableArea::memosToErase).
// False after a report: those left are erased by the next conversion.
bool eraseReplacedMemos(WORKAREA* area, TableArea& table) {
  while (!table.memosToErase.empty()) {
    auto& [index, reference] = table.memosToErase.back();
    if (!memos().erase(area, reference.data(), table.fields[index].length)) return false;
    table.memosToErase.pop_back();
  }
  return true;
}

// Converts record n to the form `keyForWrite` says (scrambled, or plain),
// unless its mark says it has that form already: a conversion done again
// after one that failed or was cut converts each record once. Its memo
// texts go in the new form into blocks no record points to yet, and reach
// the memo file before the record that points to them; the record then
// takes its new mark, bytes and references in one write (the record
// write's). A step that fails or is cut leaves the record with its memos
// as they were, or both converted: each readable under the one password.
bool convertRecord(WORKAREA* area, TableArea& table, int32_t n, bool keyForWrite, bool withMemos,
                   bool withVariableFields) {
  if (!readRecord(area, table, n)) return false;
  if (scrambledMark(table.record[0]) == keyForWrite) return true;
  bool ok = (!withMemos || putMemosToConvert(area, table)) &&
            (!withVariableFields || vfldRewriteMemos(area, table, keyForWrite));
  // The plain texts the scrambled ones replace: erased once the record
  // points to their scrambled copies, so that no text stays readable
  // without the password.
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> replaced;
  if (ok && keyForWrite)
    for (const auto& [index, entry] : table.memoCache.entries()) {
      const DbfField& field = table.fields[size_t(index)];
      replaced.push_back({uint16_t(index), {table.record + field.offset, table.record + field.offset + field.length}});
    }
  if (ok) {
    goHot(area, table);
    area->passwordSet = keyForWrite;
    ok = flushMemoCache(area, table) && (!table.memoOpen || memos().flushCache(area, false)) &&
         writeRecord(area, table, n) != 0;
    area->passwordSet = 1;
  }
  if (!ok) giveUpChange(table, n);
  table.memoCache.clear();
  if (!ok || replaced.empty()) return ok;
  table.memosToErase.insert(table.memosToErase.end(), replaced.begin(), replaced.end());
  // The record that points to the scrambled copies is in the file before a
  // plain text goes: a table held alone keeps its blocks in its cache, and
  // its close might write the erased texts before the record.
  return fioCacheFlush(table.file, false) && eraseReplacedMemos(area, table);
}

// Converts every record: scrambled with the area's key (which stays set),
// or plain (the key cleared for each write).
bool convertRecords(WORKAREA* area, TableArea& table, Direction direction) {
  const bool keyForWrite = direction == Direction::Scramble;
  const bool withMemos = convertsMemos(area, table);
  const bool withVariableFields =
      std::any_of(table.fields.begin(), table.fields.end(), [](const DbfField& f) { return f.type == 'V'; });
  // The area's progress window hears every new percentage, as in a pack.
  PackProgress progress(area);
  struct Converting {
    TableArea& table;
    explicit Converting(TableArea& t) : table(t) { table.convertingMemos = true; }
    ~Converting() { table.convertingMemos = false; }
  } converting(table);
  if (withMemos && !eraseReplacedMemos(area, table)) return false;
  const int32_t count = countRecords(table);
  table.eof = table.bof = false;
  for (int32_t n = 1; n <= count; ++n) {
    if (!convertRecord(area, table, n, keyForWrite, withMemos, withVariableFields)) return false;
    progress.step(n, count);
  }
  progress.done();
  return true;
}

uint16_t convertTable(WORKAREA* area, TableArea& table, Direction direction) {
  if (table.readOnly) {
    reportReadOnly(table);
    return 0;
  }
  if (!area->passwordSet) {
    // Without a key nothing can be converted: said, lest the caller take the
    // table for converted.
    const std::string text = table.fileName + ": no password is set; set the table's password first";
    reportError(kErrPasswordRequired, text.c_str());
    return 0;
  }
  // A wrong key would convert every scrambled record into noise.
  if (keyRefused(area, table)) return 0;
  forceRelation(area);
  commitStep(area, table);
  if (locks().lock(area, -1, 0) != 0) {
    reportCode(kErrWriteLocked);
    return 0;
  }
  const int32_t savedRecNo = table.recNo;
  const bool savedEof = table.eof, savedBof = table.bof;
  bool converted = false;
  {
    OrdersSetAside asideOrders(area, table);
    converted = convertRecords(area, table, direction);
  }
  if (converted) {
    TASKSTATE* task = taskOf(area);
    table.header[dbf::kVersion] = convertedVersion(table.version(), direction, dbtTablesAllowed(area));
    table.setStoredCount(-1);
    countRecords(table);
    stampHeaderDate(table.header, table.twoDigitYear(task));
    // Every record is converted: a header that does not say so fails the
    // conversion, which done again converts no record twice and writes it.
    if (fioSeek(table.file, 0, 0) < 0 || fioWrite(table.file, table.header, kHeaderStampSize) != kHeaderStampSize) {
      reportCode(kErrFileWrite);
      converted = false;
    }
    table.appended = false;
  }
  // A decryption that stopped half-way keeps the key: the records it did
  // not reach are still scrambled and read right only with it, and the
  // decryption done again needs it.
  if (converted && direction == Direction::Unscramble) area->passwordSet = 0;
  // The area goes back to the record it was on, read under the new setting.
  // A read that fails here takes nothing from the conversion: the record
  // is read again, and the failure told, where it is next used.
  table.eof = savedEof;
  table.bof = savedBof;
  table.hot = false;
  if (!savedEof) {
    const ReportsWithheld toldAtNextUse;
    readRecord(area, table, savedRecNo);
  } else {
    table.recNo = savedRecNo;
    table.recordRead = false;
  }
  locks().unlock(area, -1);
  return converted ? 1 : 0;
}

}  // namespace

uint16_t setTablePassword(WORKAREA* area, TableArea& table, const uint8_t* password) {
  forceRelation(area);
  commitStep(area, table);
  const char* text = reinterpret_cast<const char*>(password);
  table.keyChecked = false;
  if (text && *text) {
    // The key takes the first 8 characters; the caller's text stays whole.
    const TableKey key = tableKeyOf(text);
    std::memcpy(area->tableKey, key.data(), key.size());
    area->passwordSet = 1;
  } else {
    area->passwordSet = 0;
    std::memset(area->tableKey, 0, sizeof area->tableKey);
  }
  if (!table.eof) readRecord(area, table, table.recNo);
  return 1;
}

uint16_t encryptTable(WORKAREA* area, TableArea& table) { return convertTable(area, table, Direction::Scramble); }

uint16_t decryptTable(WORKAREA* area, TableArea& table) { return convertTable(area, table, Direction::Unscramble); }

}  // namespace mxe::driver
