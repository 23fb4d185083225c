// The memo-file operations the core calls without knowing a memo file's
// layout. Each driver supplies one implementation in its profile; until a
// driver has memo files it uses NoMemoFormat, which holds no memo file and
// fails every memo read and write.
//
// The members open the memo file on first use and report their own
// failures. Writers only put the new reference into the field: the caller
// marks the record changed (it is usually writing that record already).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mxe_driver.h"

namespace mxe::driver {

class DbfFile;

// A memo file written anew beside the table's, for pack and zap: it takes
// the memos of the records that stay and becomes the table's memo file only
// once it is complete, so a failure on the way leaves the old file as it was.
class MemoRewrite {
 public:
  // Not committed: the new file is deleted.
  virtual ~MemoRewrite() = default;
  // Copies the memo `field` refers to in the table's memo file into the new
  // file, keeping its kind (text, picture, binary data, typed text), and puts
  // the new reference into the field; a field whose memo is missing is
  // cleared. False after a report (the new file is then of no use).
  virtual bool copy(uint8_t* field, uint16_t fieldLength) = 0;
  // True when `field` refers to no memo or to the start of a memo the
  // table's memo file holds; false for a reference that names none (not a
  // reference at all, a block beyond the file, no memo starting there).
  // Reports nothing. A record read through a wrong table key holds such
  // references: copied, every memo would be lost.
  virtual bool namesAMemo(const uint8_t* field, uint16_t fieldLength) = 0;
  // Puts the new file in the old one's place in one step; false after a
  // report, the old file then stays.
  virtual bool commit() = 0;

  // A caller that replaces the table's files together has commit() hand the
  // complete, closed new file and the old file's path to `replace` instead
  // of moving it itself; the new file is then the caller's.
  using Replacement = std::function<void(const std::filesystem::path& newFile, const std::filesystem::path& oldFile)>;
  void replaceThrough(Replacement replace) { replace_ = std::move(replace); }

 protected:
  Replacement replace_;
};

class MemoFormat {
 public:
  virtual ~MemoFormat() = default;

  // Opens the table's memo file when it has one, quietly (the table opens
  // without it and a later use reports why); false when it cannot be opened.
  virtual bool open(WORKAREA* area) = 0;
  // False when what the memo file held back could not be written (reported).
  virtual bool close(WORKAREA* area) = 0;
  // Creates the memo file of a new table; false after reporting the failure.
  virtual bool create(WORKAREA* area, const char* tablePath) = 0;
  virtual bool isPicture(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) = 0;
  // 0 plain text, 1 binary data, 2 text stored with its own length.
  virtual int binaryKind(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) = 0;
  // True for a memo of kind 2 that was written as binary data without a
  // header: read and copied as its stored bytes, never as a text (a table
  // key would scramble it). The default: a format that cannot tell.
  virtual bool storedAsBinary(WORKAREA*, const uint8_t* /*field*/, uint16_t /*fieldLength*/) { return false; }
  virtual int32_t binaryLength(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) = 0;
  // As MemoRewrite::namesAMemo, in the table's open memo file: false for a
  // reference that names no memo (a record decoded with a wrong table key
  // holds such references). True without an open memo file, and for a
  // format that cannot tell. Reports nothing.
  virtual bool namesAMemo(WORKAREA*, const uint8_t* /*field*/, uint16_t /*fieldLength*/) { return true; }
  // The memo text as readers see it, word-wrapped to `lineWidth` when that is
  // 10 or more; nothing when the field has no memo or it cannot be read
  // (reported), and on the phantom record.
  virtual std::optional<std::string> readText(WORKAREA* area, const uint8_t* field, uint16_t fieldLength,
                                              int lineWidth) = 0;
  // Writes the text and puts the new block reference into the field; false on failure.
  virtual bool write(WORKAREA* area, uint8_t* field, uint16_t fieldLength, const uint8_t* data,
                     int32_t length) = 0;
  virtual bool writeBinary(WORKAREA* area, uint8_t* field, uint16_t fieldLength,
                           const uint8_t* header16, const uint8_t* data, int32_t length) = 0;
  // Copies at most `capacity` bytes of a picture or BLOB into `out`; returns the
  // stored length (which may exceed what was copied), -1 when there is none.
  virtual int32_t readBinary(WORKAREA* area, const uint8_t* field, uint16_t fieldLength, int typed,
                             uint8_t* out, size_t capacity) = 0;
  virtual bool toClipboard(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) = 0;
  // Operating-system handle of the open memo file, 0 when none.
  virtual int handle(WORKAREA* area) = 0;
  // Writes the memo file's cached blocks to the file; `free` also drops
  // them. False when they could not all be written (reported).
  virtual bool flushCache(WORKAREA* area, bool free) = 0;
  virtual bool flushToDisk(WORKAREA* area) = 0;
  // Record `recNo` was written (`written`) or its write failed. A format that
  // keeps a replaced text's blocks until its record points elsewhere frees
  // them now (or, for a table whose blocks wait in the cache, once they are
  // on disk); after a failed write the record still points to them.
  virtual void recordWritten(WORKAREA*, int32_t /*recNo*/, bool /*written*/) {}
  // Writes zero bytes over the stored bytes of the text `field` refers to,
  // leaving its blocks where they lie: a text no record points to any more
  // that must not stay readable in the file (the plain text a conversion to
  // the table's key replaced). False after a report. The default: a format
  // whose texts are never scrambled has none to erase.
  virtual bool erase(WORKAREA*, const uint8_t* /*field*/, uint16_t /*fieldLength*/) { return true; }
  // Pack and zap. The defaults are those of a format without memo files.
  // Path of the table's memo file (the existing one, else the name a new one
  // gets); empty when the format keeps no memo files.
  virtual std::string fileName(WORKAREA*) { return {}; }
  // Starts an empty memo file that is to replace the table's; the table's
  // memo file is closed (the next use opens it again). Null after a report.
  virtual std::unique_ptr<MemoRewrite> rewrite(WORKAREA* area);
  // V fields keep only the block of a memo their write made in a 10-byte
  // reference: the block the reference names (0 none), and a reference that
  // reads `length` bytes at `block` back through readBinary. `binary` is the
  // table's binary memo pointers (version 0x30). The defaults are the block
  // in decimal digits, right-aligned (a 32-bit number with `binary`).
  virtual uint32_t referenceBlock(WORKAREA* area, const uint8_t* reference, bool binary);
  virtual void makeReference(WORKAREA* area, uint32_t block, uint32_t length, uint8_t* reference, bool binary);
};

// Stand-in until a driver has its memo files.
class NoMemoFormat final : public MemoFormat {
 public:
  bool open(WORKAREA*) override { return false; }
  bool close(WORKAREA*) override { return true; }
  bool create(WORKAREA* area, const char* tablePath) override;
  bool isPicture(WORKAREA*, const uint8_t*, uint16_t) override { return false; }
  int binaryKind(WORKAREA*, const uint8_t*, uint16_t) override { return 0; }
  int32_t binaryLength(WORKAREA*, const uint8_t*, uint16_t) override { return 0; }
  std::optional<std::string> readText(WORKAREA*, const uint8_t*, uint16_t, int) override { return std::nullopt; }
  bool write(WORKAREA*, uint8_t*, uint16_t, const uint8_t*, int32_t) override;
  bool writeBinary(WORKAREA*, uint8_t*, uint16_t, const uint8_t*, const uint8_t*, int32_t) override;
  int32_t readBinary(WORKAREA*, const uint8_t*, uint16_t, int, uint8_t*, size_t) override { return -1; }
  bool toClipboard(WORKAREA*, const uint8_t*, uint16_t) override { return false; }
  int handle(WORKAREA*) override { return 0; }
  bool flushCache(WORKAREA*, bool) override { return true; }
  bool flushToDisk(WORKAREA*) override { return true; }
};

}  // namespace mxe::driver
