// One open ZMT memo file: a block size chosen at creation, memos placed in
// runs of consecutive blocks, and a list of up to 82 free runs in the header
// that lets space be reused. The record's field holds the memo's type,
// length and first block.
//
// Promises: every length from a record or the header is bounded by the file
// before it sizes a buffer or a read; no run of the free list ever counts
// more than 65,535 blocks; no memo overlaps the 512 header bytes. In shared
// use the header is read again under the memo lock byte before blocks are
// taken and written back before it is released. Failures the driver reports
// by number throw cdx::fpt::FptError.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/memo_owners.h"
#include "cdx/memo/fpt_layout.h"
#include "cdx/memo/memo_storage.h"
#include "nzr/memo/nzr_memo_layout.h"

namespace mxe::nzr::memo {

using driver::MemoOwners;
using cdx::fpt::ContentHeader;
using cdx::fpt::MemoScrambler;
using cdx::fpt::MemoStorage;

// The 10 bytes of a memo field.
struct ZmtField {
  uint16_t type = 0;
  uint32_t length = 0;
  uint32_t block = 0;
  // False for a field that refers to no memo.
  bool present() const;
};
ZmtField readZmtField(const uint8_t* field);
void writeZmtField(uint8_t* field, const ZmtField& value);

struct FreeRun {
  uint32_t count;
  uint32_t first;
  bool operator==(const FreeRun&) const = default;
};

class ZmtFile {
 public:
  // True for a block size the header leaves room for: above 0, and dividing
  // 512 or above it.
  static bool usableBlockSize(uint32_t blockSize);
  // Writes a new file's header: the end block after the header, the block
  // size, the signature. Throws 2850 for an unusable block size, 2500 for a
  // short write (both with `name`).
  static void create(MemoStorage& storage, uint32_t blockSize, const std::string& name);
  // Reads the header. Throws 900 for an unusable block size, 2250 when the
  // file is shorter than its header.
  ZmtFile(MemoStorage& storage, bool shared, std::string name);

  uint32_t blockSize() const { return blockSize_; }
  uint32_t endBlock() const { return endBlock_; }
  const std::vector<FreeRun>& freeRuns() const { return runs_; }

  // The stored bytes of the memo in `field` (at most `limit`); nothing when
  // the field refers to no memo. Throws 2250 when the memo does not lie
  // whole in the file.
  std::optional<std::vector<uint8_t>> readStored(const ZmtField& field, size_t limit);
  // The memo's binary kind and data as the driver reports them (see
  // binaryKind in the memo format): 1 picture or BLOB with a header (or a
  // binary memo that cannot be read), 2 data without a header and any other type.
  int binaryKind(const ZmtField& field);
  uint32_t binaryLength(const ZmtField& field);
  // Without `raw` the data after a picture's or BLOB's header; a binary memo
  // without a header and `raw` give the stored bytes (nothing with `raw`
  // for a block past the end of the file).
  std::optional<std::vector<uint8_t>> readBinary(const ZmtField& field, bool raw);

  // Stores `data` for the memo in `field` (whose old blocks are reused,
  // moved or freed) as `type`, scrambled when `scramble` is given, and puts
  // the new reference into `field`. An empty text frees the old blocks and
  // blanks the field. False when the lock byte could not be had. Throws 3900
  // when no blocks can be taken, 2500 for a short write.
  // With `owners`, blocks another record's memo holds are never taken from
  // a free run or freed: such a run is passed over, such blocks stay lost.
  // The owners learn the file's allocation state before and after.
  // With `keepOld` the old memo's blocks are neither reused nor freed but
  // added to the list, so that the old text stays readable until the record
  // points to the new one (freeKept frees them then).
  bool write(uint8_t* field, std::span<const uint8_t> head, std::span<const uint8_t> data, uint16_t type,
             const MemoScrambler* scramble, MemoOwners* owners = nullptr, std::vector<FreeRun>* keepOld = nullptr);
  // Frees runs a write kept, under the memo lock in shared use, unless
  // `owners` knows another memo on them (a damaged free run or reference
  // may have handed them out meanwhile). False when the lock byte could not
  // be had.
  bool freeKept(const std::vector<FreeRun>& runs, MemoOwners* owners = nullptr);
  // Writes zero bytes over the stored bytes of the memo in `field` (its
  // blocks stay where they are, taken or free): for a text no record refers
  // to any more. What lies past the end of the file (freed and cut off) is
  // gone already. Throws 3900 for a short write.
  void erase(const ZmtField& field);
  // Runs `body` while no write of another process or file object takes,
  // frees or fills blocks (under the memo lock in shared use); false, with
  // `body` not run, when the lock could not be had in time.
  bool holdWriters(const std::function<void()>& body);
  // Writes the header when it changed (or always with `force`).
  void writeHeader(bool force);

  // Space management (exposed for tests of the placement rules).
  // First fit: a block of `count` free blocks, with `mayAppend` from the end
  // when no run holds them; without it only runs that start before `before`
  // count, and 0 comes back when none does.
  uint32_t allocBlocks(uint32_t count, uint32_t before, bool mayAppend);
  void freeBlocks(uint32_t first, uint32_t count);
  bool extendBlocks(uint32_t block, uint32_t count);

 private:
  uint64_t position(uint32_t block) const { return uint64_t(block) * blockSize_; }
  uint32_t blocksFor(uint64_t bytes) const { return uint32_t((bytes + blockSize_ - 1) / blockSize_); }
  uint32_t firstDataBlock() const;
  void readHeader();
  void markRunStart(uint32_t block);
  void addRun(size_t at, FreeRun run);
  uint32_t place(const ZmtField& old, uint32_t blocks);
  // Runs `body`, which takes or frees blocks asking `owners`, with the
  // header read before and written after under the memo lock in shared use.
  // False when the lock byte could not be had.
  template <class Body>
  bool changeSpace(MemoOwners* owners, Body&& body);
  // The end block and the free runs in one number, for the owners.
  uint64_t allocationState() const;
  bool heldByOthers(uint32_t first, uint32_t count) const { return owners_ && owners_->held(first, count); }
  // True when one of the blocks lies in a free run.
  bool anyFree(const FreeRun& blocks) const;
  // Frees the blocks of the memo being replaced, unless another memo lies on them.
  void release(uint32_t first, uint32_t count);
  ZmtField checked(const ZmtField& field);
  // Throws 2250 unless `bytes` bytes from the field's block lie in the file.
  void requireInFile(const ZmtField& field, uint64_t bytes);

  MemoStorage* storage_;
  bool shared_;
  std::string name_;
  uint32_t blockSize_ = 0;
  uint32_t endBlock_ = 0;
  std::vector<FreeRun> runs_;
  bool changed_ = false;
  MemoOwners* owners_ = nullptr;  // set while a change of space runs
};

}  // namespace mxe::nzr::memo
