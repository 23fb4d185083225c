// The memo-file steps both drivers share, over any memo format: opening the
// table's memo file with the table's share mode (quietly with the table, with
// a report on first use), closing it, its handle and cache, creating one
// beside a new table, the table key as the format's scrambler, which blocks
// the records hold (asked by every write that reuses or frees space), and
// the new file of a pack or zap that takes the old one's place. A format
// hands in its path rule, what it reads of an opened file and how a record's
// field names its memo's blocks through the virtual members below, and how
// its failures are reported at construction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "area/table_area.h"
#include "base/driver_context.h"
#include "base/memo_format.h"
#include "format_adapters/memo_owner_map.h"
#include "mxe_driver.h"
#include "os/file.h"
#include "records/record_scrambling.h"

namespace mxe::driver {

class DbfFile;

// A table's open memo file: the file, and what the format read of it.
class OpenMemoFile : public MemoFileState {
 public:
  explicit OpenMemoFile(DbfFile* file) : file_(file) {}
  ~OpenMemoFile() override;
  OpenMemoFile(const OpenMemoFile&) = delete;
  OpenMemoFile& operator=(const OpenMemoFile&) = delete;

  // The file; null once closed.
  DbfFile* file() const { return file_; }
  // Writes what the format keeps back of the file (a changed header).
  // Throws the format's errors.
  virtual void writeBack() {}
  // Which blocks the records hold, shared with this process's other areas on the file.
  MemoOwnerMap& owners() { return *owners_; }

 private:
  friend class MemoFileAdapter;
  // Closes the file (once); false when what its cache held back could not be written.
  bool closeFile();
  DbfFile* file_;
  std::shared_ptr<MemoOwnerMap> owners_;
};

// True where a changed memo goes to new blocks and its old text stays
// readable until the record points elsewhere, so that a writer killed
// between the two leaves either whole: a shared table (whose readers take no
// lock and may read the old text meanwhile) and a table that commits at full
// level, and a table whose texts are converted to or from its key (the
// record and its texts then change form together). An exclusive table
// below the full level writes a text that fits over the old one: its
// writer killed is reported at the next open anyway.
bool keepsReplacedMemos(WORKAREA* area);

class MemoFileAdapter : public MemoFormat {
 public:
  // `reportCurrentFailure` reports the memo failure being handled; it is
  // called inside a catch block, and one it does not know goes on.
  explicit MemoFileAdapter(void (*reportCurrentFailure)()) : reportCurrentFailure_(reportCurrentFailure) {}

  bool open(WORKAREA* area) override { return memoFile(area, true) != nullptr; }
  // Writes what the format keeps back and closes the file.
  bool close(WORKAREA* area) override;
  int handle(WORKAREA* area) override;
  // Writes what the format keeps back, then the file's cached blocks.
  bool flushCache(WORKAREA* area, bool free) override;
  bool flushToDisk(WORKAREA* area) override;
  std::string fileName(WORKAREA* area) override;
  // The record is read again for the owners of blocks at the next write that asks.
  void recordWritten(WORKAREA* area, int32_t recNo, bool written) override;

 protected:
  // The memo file beside the table at `tablePath`.
  virtual std::string memoPath(WORKAREA* area, std::string_view tablePath) = 0;
  // Reads the header of the memo file `file` just opened as `name`. Owns
  // `file` from the call: the returned object closes it, and so does a
  // throw (the format's errors).
  virtual std::unique_ptr<OpenMemoFile> readMemoFile(WORKAREA* area, TableArea& table, DbfFile* file,
                                                     const std::string& name) = 0;
  // How the table's fields name the blocks of their memos (the open memo
  // file's block size and the table's pointer form taken in), and a number
  // that stands for what that reading depends on besides the field (block
  // size, pointer form; the table key is the owners' own concern).
  virtual MemoExtentReader extentReader(WORKAREA* area) = 0;
  virtual uint64_t layoutOf(WORKAREA* area) = 0;
  // readSteadily's `holdWriters` for a memo file whose writes never put a
  // text into blocks another text had (a shared FPT or DBT file): a reader
  // finds the text a reference names as it was written, and has no writer
  // to hold off while it reads the reference again.
  static bool noWritersToHold(const std::function<void()>& body) {
    body();
    return true;
  }
  // How often readSteadily reads at most: a record rewritten between every
  // two rounds leaves the last round's text standing.
  static constexpr int kSteadyReadRounds = 8;
  // True when `field` lies in the record buffer of a shared table's stored
  // record that this area neither holds locked nor has changed.
  static bool mayChangeUnderReader(WORKAREA* area, const uint8_t* field, uint16_t fieldLength);
  // The field's bytes as the table file holds them now (plain); false when
  // they cannot be read.
  static bool referenceNow(WORKAREA* area, const uint8_t* field, uint16_t fieldLength, std::vector<uint8_t>& now);
  // A reader of a shared table that holds no lock on the record reads its
  // memo through the reference its buffer took from the file earlier; a
  // writer may have replaced the memo since and freed its blocks, which a
  // later write may have reused or the file's end given back. Runs `read`
  // (on the field's bytes; it may throw the format's errors) and, where that
  // can be so, reads the reference from the file again. When it changed
  // meanwhile, or the read failed, the memo it names now is read and the
  // reference again, with the format's writers held off by `holdWriters`
  // (which runs what it is given while no write fills or frees blocks, and
  // is false when it could not hold them off in time): no block changes
  // between the two reads then, and a failure is the memo's own. Elsewhere
  // (a record this area holds locked or has changed, a field outside the
  // record buffer) `read` runs once.
  template <class Read, class HoldWriters>
  auto readSteadily(WORKAREA* area, const uint8_t* field, uint16_t fieldLength, Read&& read,
                    HoldWriters&& holdWriters) -> decltype(read(field)) {
    if (!mayChangeUnderReader(area, field, fieldLength)) return read(field);
    std::vector<uint8_t> used(field, field + fieldLength);
    std::optional<decltype(read(field))> result;
    std::exception_ptr failure;
    // Reads the memo `used` names, then the reference: true when that still
    // names the same memo (or cannot be read again) and the read stands.
    auto round = [&](bool writersHeld) {
      result.reset();
      failure = nullptr;
      try {
        result.emplace(read(used.data()));
      } catch (...) {
        failure = std::current_exception();
      }
      std::vector<uint8_t> now;
      if (!referenceNow(area, field, fieldLength, now)) return true;
      if (now != used) {
        used = std::move(now);
        return false;
      }
      // Without the writers held off, the blocks may have been given back
      // and taken again for the same reference while the read ran.
      return writersHeld || !failure;
    };
    // Nearly always nobody replaced the memo meanwhile: the first round
    // leaves the writers alone.
    bool steady = round(false);
    for (int n = 1; !steady && n < kSteadyReadRounds; ++n) {
      if (!holdWriters([&] { steady = round(true); })) steady = round(false);
    }
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }

  // The owners a write of `field` (null: none, blocks being freed) asks
  // before it takes, frees or overwrites blocks of `open`.
  RecordMemoOwners ownersOfWrite(WORKAREA* area, OpenMemoFile& open, const uint8_t* field);

  // Runs a memo operation; its failures become the driver's reports.
  template <class Result, class Body>
  Result reported(Result failure, Body&& body) const {
    try {
      return body();
    } catch (...) {
      reportCurrentFailure_();
    }
    return failure;
  }

  // The table's open memo file, opening it first when needed; null when it
  // cannot be opened (reported unless `quiet`).
  OpenMemoFile* memoFile(WORKAREA* area, bool quiet);
  // The memo file already open, else null.
  static OpenMemoFile* openFile(WORKAREA* area);

  // Creates the memo file `name` of a new table and has `writeHeader(task,
  // file)` write its header; a file whose header cannot be written is
  // deleted again. False after reporting 1600 or the header's failure.
  template <class WriteHeader>
  bool createMemoFile(WORKAREA* area, const std::string& name, WriteHeader&& writeHeader) {
    TASKSTATE* task = taskOf(area);
    DbfFile* file = openNewMemoFile(area, name);
    if (!file) return false;
    const bool created = reported(false, [&] {
      writeHeader(task, file);
      return true;
    });
    return closeNewMemoFile(file, name, created);
  }

 private:
  void (*reportCurrentFailure_)();

  static DbfFile* openNewMemoFile(WORKAREA* area, const std::string& name);
  static bool closeNewMemoFile(DbfFile* file, const std::string& name, bool created);
};

// The record being worked on lies past the last one: the blank phantom
// record, which has no memos and whose fields are never stored.
bool onPhantomRecord(WORKAREA* area);

// The task's memo block size, 0 when it sets none.
uint32_t taskMemoBlockSize(WORKAREA* area);

// The work area's table key as a memo format's scrambler (`Base` is the
// format's scrambler interface).
template <class Base>
class TableKeyScrambler final : public Base {
 public:
  explicit TableKeyScrambler(const WORKAREA* area) : key_(area->tableKey) {}
  void scramble(uint8_t* bytes, size_t count) const override { cryptEncodeBytes(bytes, bytes, key_, count); }
  void unscramble(uint8_t* bytes, size_t count) const override { cryptDecodeBytes(bytes, bytes, key_, count); }

 private:
  const uint8_t* key_;
};

// The new memo file of a pack or zap: a private temporary file (mode 0600,
// unpredictable name) in the memo file's folder, deleted unless it replaces
// the old file.
class ReplacingMemoFile : public MemoRewrite {
 public:
  ~ReplacingMemoFile() override;
  ReplacingMemoFile(const ReplacingMemoFile&) = delete;
  ReplacingMemoFile& operator=(const ReplacingMemoFile&) = delete;

 protected:
  // Creates the temporary file for `target`, the memo file of the table at
  // `tablePath`. Throws os::OsError.
  ReplacingMemoFile(std::filesystem::path target, std::filesystem::path tablePath);

  // The temporary file, handed over once to the format's storage.
  os::File takeTemporaryFile() { return std::move(temporary_); }
  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temporaryPath() const { return temporaryPath_; }
  // Moves the written and closed temporary file over the old one, with the
  // old one's permissions (the table's when there was none), or hands it to
  // the caller's replacement (replaceThrough). Throws os::OsError.
  void replaceTarget();

 private:
  std::filesystem::path target_;
  std::filesystem::path tablePath_;
  os::File temporary_;
  std::filesystem::path temporaryPath_;
  bool committed_ = false;
};

}  // namespace mxe::driver
