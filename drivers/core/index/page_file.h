// The page I/O an index format needs from its file: whole pages read and
// written at byte offsets, the file's length, and growing or cutting it.
// The driver's file layer implements it over its block cache; OsPageFile
// implements it over a plain os::File and MemoryPageFile over a byte vector.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/index/index_error.h"
#include "os/file.h"

namespace mxe::index {

// A number no page's bytes have had before in this process (never 0). Who
// keeps pages in memory gives a page a fresh stamp each time its bytes are
// filled or changed: a reader that derived something from the bytes (a
// decoded leaf) can then tell that it still belongs to them.
uint64_t freshPageStamp();

// A page's bytes where a file keeps them in memory, with their stamp.
struct StampedPage {
  const uint8_t* bytes = nullptr;  // null: not in memory
  uint64_t stamp = 0;              // 0: the file keeps no stamps
};

class PageFile {
 public:
  virtual ~PageFile() = default;
  // Fills `page` from `offset`; false when the whole page could not be read.
  virtual bool readPage(uint64_t offset, std::span<uint8_t> page) = 0;
  // Writes `page` at `offset`; false when it could not be written whole.
  virtual bool writePage(uint64_t offset, std::span<const uint8_t> page) = 0;
  // The system's error number of the last write it refused (a full disk, a
  // used-up quota); 0 where none was refused or the file has no system's.
  virtual int writeRefusal() const { return 0; }
  virtual uint64_t length() = 0;
  // Cuts the file or extends it with zero bytes.
  virtual void setLength(uint64_t length) = 0;
  // The name used in error reports.
  virtual std::string name() const = 0;
  // The bytes of the whole page at `offset` where the file already holds
  // them in memory, else null. They stay valid until the next write, cut
  // or failed read of this file. Lets a reader look at a page without
  // copying it.
  virtual const uint8_t* residentPage(uint64_t /*offset*/, size_t /*pageSize*/) { return nullptr; }
  // The same with the bytes' stamp (freshPageStamp); a file that keeps no
  // stamps gives 0, and nothing derived from its pages is kept.
  virtual StampedPage residentStampedPage(uint64_t offset, size_t pageSize) { return {residentPage(offset, pageSize), 0}; }
  // The same, read into memory first where the file keeps pages and this
  // one is not there yet: a reader that only looks at a page needs no copy
  // of its own. Null bytes when the file keeps no such page or could not
  // read it; the caller then reads it itself (and reports a failure).
  virtual StampedPage stampedPage(uint64_t offset, size_t pageSize) { return residentStampedPage(offset, pageSize); }
  // Writes what the file holds back of written pages; false when a write
  // failed (those pages stay held). Files that write at once have nothing to do.
  virtual bool flush() { return true; }
  // Forgets the pages the file keeps in memory (another process changed the
  // file); held written pages stay.
  virtual void dropResident() {}
  // True when written pages wait in memory until flush(): nobody else reads
  // the file, so a writer may hand its pages over at once instead of keeping
  // them back itself.
  virtual bool holdsWrites() const { return false; }
  // The system's file the pages are kept in, null for a file in memory:
  // whole files are copied through it.
  virtual os::File* systemFile() { return nullptr; }
};

// The report of a write of `file` that failed (writePage or flush false):
// 2500 with `detail` and the system's reason the file was given.
inline IndexError pageWriteError(const PageFile& file, const std::string& detail) {
  return fileWriteError(detail, file.writeRefusal());
}

// Pages of an open os::File (not owned). System failures of a read or write
// come back as false (a write's reason kept for writeRefusal), those of
// length() and setLength() as os::OsError.
class OsPageFile final : public PageFile {
 public:
  explicit OsPageFile(os::File& file) : file_(file) {}
  bool readPage(uint64_t offset, std::span<uint8_t> page) override;
  // Reads up to `bytes.size()` bytes from `offset`; the number read, 0 at
  // the end of the file or when the read fails.
  size_t readSome(uint64_t offset, std::span<uint8_t> bytes);
  bool writePage(uint64_t offset, std::span<const uint8_t> page) override;
  int writeRefusal() const override { return writeRefusal_; }
  uint64_t length() override;
  void setLength(uint64_t length) override;
  std::string name() const override;
  os::File* systemFile() override { return &file_; }

 private:
  os::File& file_;
  int writeRefusal_ = 0;
};

// Copies every page of `from` into the new file `to`: inside the system
// where both are files of it, else in runs of many pages. A copy costs at
// most a pass over the file, never a system call per page. Throws
// IndexError (2100 a read, 2500 a write).
void copyPages(PageFile& from, PageFile& to);

// Pages held in memory, for tests and scratch indexes. Reads past the end fail.
class MemoryPageFile final : public PageFile {
 public:
  explicit MemoryPageFile(std::string name = "memory") : name_(std::move(name)) {}
  bool readPage(uint64_t offset, std::span<uint8_t> page) override;
  bool writePage(uint64_t offset, std::span<const uint8_t> page) override;
  uint64_t length() override { return bytes_.size(); }
  void setLength(uint64_t length) override { bytes_.resize(length); }
  std::string name() const override { return name_; }
  const uint8_t* residentPage(uint64_t offset, size_t pageSize) override {
    return offset <= bytes_.size() && bytes_.size() - offset >= pageSize ? bytes_.data() + offset : nullptr;
  }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::string name_;
  std::vector<uint8_t> bytes_;
};

}  // namespace mxe::index
