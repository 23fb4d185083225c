// The driver's private table area, hung on the host's WORKAREA: the header
// image, the field descriptors, the three record buffers, navigation and
// write flags, and the lock state. The host owns the WORKAREA; the driver
// owns only this object.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "area/compiled_text.h"
#include "area/dbf_order.h"
#include "area/filter_state.h"
#include "area/query_state.h"
#include "area/read_run.h"
#include "area/record_write_state.h"
#include "mxe_driver.h"
#include "os/endian.h"
#include "os/file.h"

namespace mxe::driver {

class DbfFile;
inline constexpr int kHeaderImageSize = 32;
inline constexpr int kMaxRecordLength = 32733;  // deletion mark included
inline constexpr uint8_t kVersionBacklink = 0x30;
inline constexpr int kBacklinkSize = 263;

struct DbfField {
  char name[11] = {};  // upper-case, zero-terminated when shorter
  char type = 0;
  uint16_t length = 0;
  uint16_t decimals = 0;
  uint16_t offset = 0;   // in the record; the deletion mark is at 0
  std::string longName;  // upper-case, at most 128 characters
  // The field's descriptor as a table's header holds it (name, type, length,
  // decimals), written when the host asks for the field's name: the host
  // reads the field from there (WORKAREA::lastNamedField).
  uint8_t descriptor[32] = {};
};

// Memo texts put since the record was last written, by field index.
class MemoCache {
 public:
  struct Entry {
    std::string text;
    bool pending = false;
  };
  void put(std::string_view text, int field);
  const std::string* find(int field) const;
  // The field's text while it still waits to be written, else null: once
  // written, the memo file holds it and the record points at it.
  const std::string* findPending(int field) const;
  bool pending() const { return pending_; }
  std::map<int, Entry>& entries() { return entries_; }
  void donePending() { pending_ = false; }
  void clear() {
    entries_.clear();
    pending_ = false;
  }

 private:
  std::map<int, Entry> entries_;
  bool pending_ = false;
};

// What a memo format keeps for a table's open memo file. Each format
// derives its own; the table area owns it, so a memo file never outlives
// its table, even when the table is dropped without a close.
class MemoFileState {
 public:
  virtual ~MemoFileState() = default;
};

// A changed record's memos as they were before its write stored new texts:
// a memo format may put a new text into the blocks of the old one, yet the
// record's old keys must be built from the old text.
struct MemosAsWere {
  struct Memo {
    std::vector<uint8_t> reference;  // the field's bytes that pointed at it
    std::string text;
  };
  int32_t recNo = 0;
  std::map<int, Memo> byField;
  // The record's old image is in the record buffer for a key build.
  bool oldImageInBuffer = false;
  void clear() {
    recNo = 0;
    // Every record write clears it; nearly always there is nothing to free.
    if (!byField.empty()) byField.clear();
  }
};

class TableArea {
 public:
  TableArea();

  uint8_t header[kHeaderImageSize] = {};
  int32_t backlinkSize = 0;
  std::string fileName;
  DbfFile* file = nullptr;
  std::string alias;
  int32_t recordLock = 0;  // the single locked record, 0 none
  int16_t lockState = -1;  // -1 none, 0 header locked, 1 whole file locked
  // This area holds the file lock (only a shared table takes it): nobody else
  // changes a record until it lets go.
  bool fileLocked() const { return lockState == 1; }
  int8_t lockLayout = -1;  // 1 production-index lock offsets, 0 plain, -1 not chosen yet
  std::list<int32_t> lockList;
  bool recordRead = false;
  int32_t oemFlag = 0;
  int32_t recNo = 1;
  RecordWriteState writes;  // the record write's, records/record_write.h
  uint16_t recordLength = 0;
  std::vector<uint8_t> buffers;  // old image, current record, as-read copy
  uint8_t* oldImage = nullptr;
  uint8_t* record = nullptr;
  uint8_t* asRead = nullptr;
  std::vector<DbfField> fields;
  uint16_t fieldExtent = 0;
  std::vector<uint8_t> headerCopy;
  DbfOrder* controllingOrder = nullptr;
  // The order array: slot n is orders[n - 1]; a closed order leaves its slot
  // empty (null) until the list is cleared.
  std::vector<std::unique_ptr<DbfOrder>> orders;
  bool bof = false, eof = false, hot = false, appended = false, found = false;
  bool readOnly = false, shared = false;
  // A pack or zap whose new table file took the table's name but whose
  // other new files could not follow: the new table file, held until the
  // close so that nobody finishes the moves while this area still reads the
  // old files. The area is read-only meanwhile; the next open finishes the
  // moves.
  os::File unfinishedSwap;
  // While a pack or zap writes the table anew beside its files, the orders
  // are rebuilt before any file moves, from the records it keeps (`kept`
  // of them, numbered as they will be), and each new index file goes into
  // the same swap as the table's (`stage` takes it: false when it cannot,
  // and that file is rebuilt once the table has moved). So a cut at any
  // moment leaves the table's files all old or all new. Null otherwise.
  struct PackRebuild {
    int32_t kept = 0;
    bool zapping = false;  // no record is kept
    std::function<bool(os::File& newFile, const std::filesystem::path& target)> stage;
    // Pack keeps normal records and scrambled ones that are not deleted.
    static bool keeps(uint8_t mark) { return mark == ' ' || mark == 'E'; }
  };
  const PackRebuild* packRebuild = nullptr;
  // The production index that the open refused for what it holds (its
  // tags could not be read): the table opened without its tags, which a
  // rebuild cannot bring back. Empty when there was none.
  std::string refusedIndex;
  bool changed = false;
  // The host commits at full level: an exclusive table's record writes then
  // put their new keys, the record and the removal of the old keys in the
  // files in that order, as a shared table's do.
  bool fullCommits = false;
  // The host commits at level none: a record change made under the file
  // lock may wait in the file object until the lock's release (fioOverwriteHeld).
  bool commitsMayWait = false;
  // The table's records and memo texts are being converted to or from its
  // key: each text goes to blocks of its own, never over its old one, and
  // a record stored scrambled is written without the key.
  bool convertingMemos = false;
  // Memo texts a conversion to the table's key replaced and could not erase
  // yet (field index, the reference that pointed to them): the next
  // conversion erases them first.
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> memosToErase;
  // The area's table key was found to decode the table (keyDecodesTable);
  // cleared whenever a password is set.
  bool keyChecked = false;
  bool longNames = false;
  bool longNameUsed = false;
  bool memoOpen = false;
  std::unique_ptr<MemoFileState> memoFile;  // the memo format's, null while closed
  MemoCache memoCache;
  MemosAsWere memosAsWere;
  std::string xmlText;
  FilterState conditions;  // filter, locate condition, relations to children
  QueryState query;        // the record bitmap that restricts the table, and saved ones
  CompiledText compiled;   // the expression last compiled against the table
  // Turbo read: the host lets a walk through this shared table read its
  // records in runs, at the cost of the freshness that read_run.h bounds.
  bool turboRead = false;
  ReadRun readRun;

  uint8_t version() const { return header[0]; }
  uint16_t headerLength() const { return os::load_le16(header + 8); }
  int32_t storedCount() const { return int32_t(os::load_le32(header + 4)); }
  void setStoredCount(int32_t count);
  // The header's year byte is year mod 100 for tables with a backlink area
  // (and for every table when the task asks for it), else year - 1900.
  bool twoDigitYear(const TASKSTATE* task) const;
  // Allocates the three record buffers, blank-filled.
  void allocateBuffers();
  // Makes a memo field (M, G) of this table refer to no memo: blanks, but
  // block 0 where references are binary numbers (version 0x30), since other
  // programs read four blanks there as a block.
  void clearMemoReference(uint8_t* field, uint16_t length) const;
  // Fills a record image as a new record holds it: blanks, its memo fields
  // referring to no memo, its binary numbers 0 (values/binary_fields.h).
  void blankRecord(uint8_t* record) const;
  // The blank record as blankRecord makes it, made at its first use: every
  // append starts from it, and the fields of an open table stay as they are.
  mutable std::vector<uint8_t> blankImage;
  // A record as a take-back leaves one it gives up: blank and marked
  // deleted (as plain bytes). Such a record may stand in no tag: a
  // take-back whose keys found no room on the disk leaves it so, the tags
  // holding every live record's key all the same.
  bool givenUpImage(const uint8_t* image) const {
    if (image[0] != '*' && image[0] != 'D') return false;
    if (blankImage.size() != recordLength) {
      std::vector<uint8_t> made(recordLength);
      blankRecord(made.data());
    }
    return std::memcmp(image + 1, blankImage.data() + 1, recordLength - 1u) == 0;
  }
  int64_t recordOffset(int32_t n) const { return int64_t(headerLength()) + int64_t(n - 1) * recordLength; }
};

// Reports why a write to the read-only table is refused: 2000, or, after a
// pack or zap that could not put all its new files in place, what to do.
void reportReadOnly(const TableArea& table);

// The private area of a work area, null when it has none. Only for a work
// area the host handed to this driver's own entry points.
inline TableArea* tableOf(const WORKAREA* area) { return area ? static_cast<TableArea*>(area->driverArea) : nullptr; }
// The private area of any work area when this driver made it; null for an
// area without one and for an area another driver serves, whose private area
// has a layout of that driver's own.
TableArea* ownTableOf(const WORKAREA* area);
// Hangs a new private area on the work area (replacing none) and returns it.
TableArea* attachTable(WORKAREA* area);
// Destroys the private area (when this driver made it) and clears the work
// area's pointer to it. Never touches the WORKAREA itself or its result cell:
// the host owns them.
void destroyTable(WORKAREA* area);

// Upper-case of a name in the Windows code page (cp1252).
std::string upperName(std::string_view name);
bool namesEqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace mxe::driver
