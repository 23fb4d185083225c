#include "nzr/memo/zmt_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "cdx/memo/fpt_error.h"
#include "format_adapters/memo_write_lock.h"
#include "os/endian.h"

namespace mxe::nzr::memo {

using cdx::fpt::FptError;

bool ZmtField::present() const {
  return type != zmt::kBlankType && type != 0 && block != zmt::kBlankBlock && block != 0;
}

ZmtField readZmtField(const uint8_t* field) {
  return {os::load_le16(field + zmt::kFieldType), os::load_le32(field + zmt::kFieldLength),
          os::load_le32(field + zmt::kFieldBlock)};
}

void writeZmtField(uint8_t* field, const ZmtField& value) {
  os::store_le16(field + zmt::kFieldType, value.type);
  os::store_le32(field + zmt::kFieldLength, value.length);
  os::store_le32(field + zmt::kFieldBlock, value.block);
}

bool ZmtFile::usableBlockSize(uint32_t blockSize) {
  // A size past what the setting can hold would put block numbers gigabytes
  // apart: one damaged header byte and the next memo lands far past the end.
  return blockSize > 0 && blockSize <= zmt::kMaxBlockSize &&
         (blockSize >= zmt::kHeaderSize || zmt::kHeaderSize % blockSize == 0);
}

void ZmtFile::create(MemoStorage& storage, uint32_t blockSize, const std::string& name) {
  // A block size that neither divides 512 nor exceeds it would put the first
  // memo over the end of the header.
  if (!usableBlockSize(blockSize))
    throw FptError(cdx::fpt::kErrMemoBlockSize, name + ": block size " + std::to_string(blockSize));
  std::array<uint8_t, zmt::kHeaderSize> header{};
  os::store_le32(&header[zmt::kEndBlock], blockSize <= zmt::kHeaderSize ? uint32_t(zmt::kHeaderSize / blockSize) : 1);
  os::store_le32(&header[zmt::kBlockSizeField], blockSize);
  std::memcpy(&header[zmt::kSignature], zmt::kSignatureText, sizeof zmt::kSignatureText);
  if (storage.writeAt(0, header.data(), header.size()) != header.size())
    throw FptError(cdx::fpt::kErrFileWrite, name);
  storage.truncate(header.size());
}

ZmtFile::ZmtFile(MemoStorage& storage, bool shared, std::string name)
    : storage_(&storage), shared_(shared), name_(std::move(name)) {
  readHeader();
}

uint32_t ZmtFile::firstDataBlock() const {
  return blockSize_ <= zmt::kHeaderSize ? uint32_t(zmt::kHeaderSize / blockSize_) : 1;
}

void ZmtFile::readHeader() {
  std::array<uint8_t, zmt::kHeaderSize> header{};
  if (storage_->readAt(0, header.data(), header.size()) != header.size())
    throw FptError(cdx::fpt::kErrMemoRead, name_ + ": memo file shorter than its header");
  const uint32_t blockSize = os::load_le32(&header[zmt::kBlockSizeField]);
  if (!usableBlockSize(blockSize))
    throw FptError(cdx::fpt::kErrMemoFormat, name_ + ": memo block size " + std::to_string(blockSize));
  blockSize_ = blockSize;
  // The used area ends where the file ends. A header end block below it
  // (a writer killed before its header reached the file, or a damaged one)
  // would hand out blocks that hold memos; one beyond it would put the next
  // memo gigabytes past the end of the file.
  const uint64_t fileEnd = std::max<uint64_t>(blocksFor(storage_->size()), firstDataBlock());
  if (fileEnd > std::numeric_limits<uint32_t>::max())
    throw FptError(cdx::fpt::kErrMemoFormat, name_ + ": memo file longer than its block numbers reach");
  const uint32_t headerEnd = os::load_le32(&header[zmt::kEndBlock]);
  endBlock_ = uint32_t(fileEnd);
  // A header without its signature is taken over: the list goes, the
  // signature comes with the next header write.
  const bool signed_ = std::memcmp(&header[zmt::kSignature], zmt::kSignatureText, sizeof zmt::kSignatureText) == 0;
  changed_ = !signed_ || headerEnd != endBlock_;
  runs_.clear();
  if (!signed_) return;
  const size_t count = std::min<size_t>(os::load_le16(&header[zmt::kRunCount]), zmt::kMaxRuns);
  // Runs that overlap the header, each other or the end are not trusted.
  uint64_t lowest = firstDataBlock();
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* run = &header[zmt::kRuns + i * zmt::kRunSize];
    const FreeRun r{os::load_le16(run), os::load_le32(run + 2)};
    if (r.count == 0 || r.first < lowest || uint64_t(r.first) + r.count > endBlock_) continue;
    runs_.push_back(r);
    lowest = uint64_t(r.first) + r.count;
  }
}

void ZmtFile::writeHeader(bool force) {
  // A shared file's header is written under the memo lock only, right after
  // it was read again there (changeSpace). The copy kept here between writes
  // is out of date once another user takes or frees blocks, and a write that
  // failed half-way leaves in it blocks it took and never used: written by a
  // later flush or the close, it would give out blocks other records' memos
  // hold as free.
  if (shared_ && !force) return;
  if (!changed_ && !force) return;
  std::array<uint8_t, zmt::kHeaderSize> header{};
  os::store_le32(&header[zmt::kEndBlock], endBlock_);
  os::store_le32(&header[zmt::kBlockSizeField], blockSize_);
  std::memcpy(&header[zmt::kSignature], zmt::kSignatureText, sizeof zmt::kSignatureText);
  os::store_le16(&header[zmt::kRunCount], uint16_t(runs_.size()));
  for (size_t i = 0; i < runs_.size(); ++i) {
    uint8_t* run = &header[zmt::kRuns + i * zmt::kRunSize];
    os::store_le16(run, uint16_t(runs_[i].count));
    os::store_le32(run + 2, runs_[i].first);
  }
  if (storage_->writeAt(0, header.data(), header.size()) != header.size())
    throw FptError(cdx::fpt::kErrFileWrite, name_ + ": memo file header");
  changed_ = false;
}

void ZmtFile::markRunStart(uint32_t block) {
  const uint8_t zeros[zmt::kRunStartMark] = {};
  if (storage_->writeAt(position(block), zeros, sizeof zeros) != sizeof zeros)
    throw FptError(cdx::fpt::kErrFileWrite, name_);
}

uint32_t ZmtFile::allocBlocks(uint32_t count, uint32_t before, bool mayAppend) {
  auto fromEnd = [&]() -> uint32_t {
    if (!mayAppend) return 0;
    if (uint64_t(endBlock_) + count > std::numeric_limits<uint32_t>::max() / std::max<uint32_t>(blockSize_, 1))
      throw FptError(cdx::fpt::kErrMemoWrite, name_ + ": memo file full");
    const uint32_t block = endBlock_;
    endBlock_ += count;
    changed_ = true;
    return block;
  };
  // A free run counts at most 65,535 blocks: a memo of more goes to the end.
  if (count > zmt::kMaxRunBlocks) return fromEnd();
  for (size_t i = 0; i < runs_.size(); ++i) {
    FreeRun& run = runs_[i];
    if (!mayAppend && run.first >= before) return 0;
    // The whole run is asked: taking part of it marks the start of the rest.
    if (run.count < count || heldByOthers(run.first, run.count)) continue;
    const uint32_t block = run.first;
    if (run.count == count) {
      runs_.erase(runs_.begin() + ptrdiff_t(i));
    } else {
      run.count -= count;
      run.first += count;
      markRunStart(run.first);
    }
    changed_ = true;
    return block;
  }
  return fromEnd();
}

void ZmtFile::addRun(size_t at, FreeRun run) {
  if (at >= zmt::kMaxRuns) return;  // past the last place: the blocks are lost
  runs_.insert(runs_.begin() + ptrdiff_t(at), run);
  if (runs_.size() > zmt::kMaxRuns) runs_.pop_back();
}

void ZmtFile::freeBlocks(uint32_t first, uint32_t count) {
  if (count == 0) return;
  if (count > zmt::kMaxRunBlocks) {
    freeBlocks(first + zmt::kMaxRunBlocks, count - zmt::kMaxRunBlocks);
    freeBlocks(first, zmt::kMaxRunBlocks);
    return;
  }
  // Blocks outside the memo area are nobody's to free.
  if (first < firstDataBlock() || uint64_t(first) + count > endBlock_) return;
  int below = -1;
  for (size_t i = 0; i < runs_.size() && runs_[i].first < first; ++i) below = int(i);
  int holder = -1;
  if (below >= 0 && runs_[size_t(below)].first + runs_[size_t(below)].count == first) {
    runs_[size_t(below)].count += count;
    holder = below;
  } else if (size_t(below + 1) < runs_.size() && runs_[size_t(below + 1)].first == first + count) {
    runs_[size_t(below + 1)].first = first;
    runs_[size_t(below + 1)].count += count;
    holder = below + 1;
  } else if (below >= 0) {
    addRun(size_t(below + 1), {count, first});
    if (size_t(below + 1) < runs_.size()) holder = below + 1;
  }
  const uint32_t start = holder >= 0 ? runs_[size_t(holder)].first : first;
  const uint64_t end = holder >= 0 ? uint64_t(start) + runs_[size_t(holder)].count : uint64_t(first) + count;
  changed_ = true;
  // Free space at the end goes back to the file, unless a damaged free run
  // merged into it lies over another record's memo: cutting the file would
  // take that memo along.
  if (end == endBlock_ && !heldByOthers(start, uint32_t(end - start))) {
    endBlock_ = start;
    if (holder >= 0) runs_.erase(runs_.begin() + holder);
    storage_->truncate(position(start));
    return;
  }
  if (holder < 0) {
    if (below < 0 && runs_.size() < zmt::kMaxRuns) runs_.insert(runs_.begin(), FreeRun{count, first});
    return;
  }
  // A merged run beyond what 16 bits count is kept as several runs.
  while (runs_[size_t(holder)].count > zmt::kMaxRunBlocks) {
    FreeRun& run = runs_[size_t(holder)];
    const FreeRun rest{run.count - zmt::kMaxRunBlocks, run.first + zmt::kMaxRunBlocks};
    run.count = zmt::kMaxRunBlocks;
    if (size_t(holder + 1) >= zmt::kMaxRuns) break;
    addRun(size_t(holder + 1), rest);
    ++holder;
  }
}

bool ZmtFile::extendBlocks(uint32_t block, uint32_t count) {
  if (runs_.empty() || runs_.front().first != block || runs_.front().count < count) return false;
  if (heldByOthers(block, runs_.front().count)) return false;
  FreeRun& run = runs_.front();
  if (run.count == count) {
    runs_.erase(runs_.begin());
  } else {
    run.count -= count;
    run.first += count;
    markRunStart(run.first);
  }
  changed_ = true;
  return true;
}

// The field's memo as a write may reuse or free it: a block outside the memo
// area belongs to no memo and counts as none. A memo that runs past the end
// of the file is refused: its length cannot be told from a damaged one, and
// freeing by it would free the memos of other records.
ZmtField ZmtFile::checked(const ZmtField& field) {
  if (!field.present() || field.block < firstDataBlock() || field.block >= endBlock_) return {};
  if (uint64_t(field.block) + blocksFor(field.length) > endBlock_)
    throw FptError(cdx::fpt::kErrMemoFormat, name_ + ": memo at block " + std::to_string(field.block) +
                                                 " runs past the end of the memo file");
  return field;
}

void ZmtFile::requireInFile(const ZmtField& field, uint64_t bytes) {
  if (field.block < firstDataBlock())
    throw FptError(cdx::fpt::kErrMemoRead,
                   name_ + ": memo at block " + std::to_string(field.block) + " lies in the memo file's header");
  const uint64_t at = position(field.block);
  const uint64_t size = storage_->size();
  if (at >= size || bytes > size - at)
    throw FptError(cdx::fpt::kErrMemoRead, name_ + ": memo at block " + std::to_string(field.block) +
                                               " runs past the end of the memo file");
}

bool ZmtFile::anyFree(const FreeRun& blocks) const {
  const uint64_t end = uint64_t(blocks.first) + blocks.count;
  return std::any_of(runs_.begin(), runs_.end(),
                     [&](const FreeRun& run) { return run.first < end && uint64_t(run.first) + run.count > blocks.first; });
}

void ZmtFile::release(uint32_t first, uint32_t count) {
  if (!heldByOthers(first, count)) freeBlocks(first, count);
}

// Where a memo of `blocks` blocks goes that replaces `old`: an earlier free
// run when it shrinks or stays (the tail freed when it stays), its own
// blocks grown in place, or new blocks (the old ones freed first).
uint32_t ZmtFile::place(const ZmtField& old, uint32_t blocks) {
  const ZmtField current = checked(old);
  if (!current.present()) return allocBlocks(blocks, 0, true);
  const uint32_t at = current.block;
  const uint32_t held = blocksFor(current.length);
  // Blocks of the old memo that another memo lies on (a damaged length or
  // reference) are neither reused nor freed: the memo goes elsewhere.
  if (heldByOthers(at, held)) return allocBlocks(blocks, 0, true);
  if (held >= blocks) {
    if (const uint32_t earlier = allocBlocks(blocks, at, false)) {
      release(at, held);
      return earlier;
    }
    if (blocks < held) release(at + blocks, held - blocks);
    return at;
  }
  if (extendBlocks(at + held, blocks - held)) return at;
  release(at, held);
  return allocBlocks(blocks, 0, true);
}

uint64_t ZmtFile::allocationState() const {
  // The end block and each run, mixed a whole word at a time (FNV's prime):
  // every memo write asks twice.
  uint64_t hash = 14695981039346656037ull;
  auto mix = [&](uint64_t value) { hash = (hash ^ value) * 1099511628211ull; };
  mix(endBlock_);
  for (const FreeRun& run : runs_) mix(uint64_t(run.count) << 32 | run.first);
  return hash ^ (hash >> 29);
}

template <class Body>
bool ZmtFile::changeSpace(MemoOwners* owners, Body&& body) {
  if (shared_ && !storage_->lockRange(kMemoLockOffset, 1)) return false;
  owners_ = owners;
  struct Done {
    MemoOwners*& owners;
    ~Done() { owners = nullptr; }
  } done{owners_};
  try {
    // Another process may have taken or freed blocks since the header was read.
    if (shared_) readHeader();
    if (owners_) owners_->fileStateRead(allocationState());
    body();
    if (owners_) owners_->fileStateWritten(allocationState());
    if (shared_) writeHeader(true);
  } catch (...) {
    if (shared_) storage_->unlockRange(kMemoLockOffset, 1);
    throw;
  }
  if (shared_) storage_->unlockRange(kMemoLockOffset, 1);
  return true;
}

bool ZmtFile::holdWriters(const std::function<void()>& body) {
  // A reader changes nothing: a lock byte it could not give back stops the
  // next writer, not what it read.
  return driver::underMemoWriteLock(*storage_, shared_, kMemoLockOffset, 1, driver::MemoUnlockFailure::Ignored, nullptr,
                                    [] { return uint64_t(0); },
                                    [&] {
                                      body();
                                      return true;
                                    })
      .has_value();
}

bool ZmtFile::write(uint8_t* field, std::span<const uint8_t> head, std::span<const uint8_t> data, uint16_t type,
                    const MemoScrambler* scramble, MemoOwners* owners, std::vector<FreeRun>* keepOld) {
  if (os::load_le16(field) == zmt::kBlankType) std::memset(field, 0, zmt::kFieldSize);
  const ZmtField old = readZmtField(field);
  const size_t bytes = head.size() + data.size();
  if (bytes > std::numeric_limits<uint32_t>::max()) throw FptError(cdx::fpt::kErrMemoWrite, name_ + ": memo too long");
  return changeSpace(owners, [&] {
    const ZmtField current = checked(old);
    // Kept old blocks stay as they are until the record points elsewhere;
    // blocks another memo lies on are not the record's to free later either.
    const bool keep = keepOld && current.present();
    if (keep && !heldByOthers(current.block, blocksFor(current.length)))
      keepOld->push_back({blocksFor(current.length), current.block});
    if (bytes == 0) {
      if (current.present() && !keep) release(current.block, blocksFor(current.length));
      std::memset(field, ' ', zmt::kFieldSize);
      return;
    }
    const uint32_t block = keep ? allocBlocks(blocksFor(bytes), 0, true) : place(old, blocksFor(bytes));
    if (block == 0) throw FptError(cdx::fpt::kErrMemoWrite, name_ + ": no blocks for a memo");
    std::vector<uint8_t> image(head.begin(), head.end());
    image.insert(image.end(), data.begin(), data.end());
    if (scramble) scramble->scramble(image.data() + head.size(), data.size());
    if (storage_->writeAt(position(block), image.data(), image.size()) != image.size())
      throw FptError(cdx::fpt::kErrFileWrite, name_);
    writeZmtField(field, {type, uint32_t(bytes), block});
  });
}

void ZmtFile::erase(const ZmtField& field) {
  if (!field.present() || field.block < firstDataBlock()) return;
  // Blocks freed at the end of the file went with it when it was cut: only
  // what still lies in the file is left to erase.
  const uint64_t at = position(field.block), size = storage_->size();
  const uint64_t length = at < size ? std::min<uint64_t>(field.length, size - at) : 0;
  if (!cdx::fpt::writeZeros(*storage_, at, length))
    throw FptError(cdx::fpt::kErrMemoWrite, name_ + ": memo at block " + std::to_string(field.block) +
                                                " cannot be erased");
}

bool ZmtFile::freeKept(const std::vector<FreeRun>& runs, MemoOwners* owners) {
  if (runs.empty()) return true;
  return changeSpace(owners, [&] {
    for (const FreeRun& run : runs) {
      // Runs of more than 16 bits of blocks are freed in pieces by freeBlocks.
      // A run already free (kept twice: the record was written again from
      // its old image before its first write went through) is not freed
      // again: two free runs over one block would hand it out twice.
      if (run.first >= firstDataBlock() && uint64_t(run.first) + run.count <= endBlock_ && !anyFree(run))
        release(run.first, run.count);
    }
  });
}

std::optional<std::vector<uint8_t>> ZmtFile::readStored(const ZmtField& field, size_t limit) {
  if (!field.present()) return std::nullopt;
  std::vector<uint8_t> bytes(size_t(std::min<uint64_t>(field.length, limit)));
  // A memo cut by the end of the file is reported, never read as a shorter
  // one: where the read brought its bytes whole, the file holds them; only
  // a read that ended short, or that took a part of the memo, asks the file's
  // length.
  const size_t got = field.block < firstDataBlock() || bytes.empty()
                         ? 0
                         : storage_->readAt(position(field.block), bytes.data(), bytes.size());
  if (got != bytes.size() || bytes.size() < field.length || bytes.empty()) requireInFile(field, field.length);
  if (got != bytes.size())
    throw FptError(cdx::fpt::kErrMemoRead, name_ + ": memo block " + std::to_string(field.block));
  return bytes;
}

int ZmtFile::binaryKind(const ZmtField& field) {
  if (field.type != zmt::kTypeBinary) return 2;
  if (!field.present() || field.block < firstDataBlock() || position(field.block) >= storage_->size()) return 1;
  uint8_t head[cdx::fpt::kSignatureSize] = {};
  const size_t got = storage_->readAt(position(field.block), head, sizeof head);
  if (got == 0 || cdx::fpt::startsLikeContentHeader(head, got)) return 1;
  return 2;
}

uint32_t ZmtFile::binaryLength(const ZmtField& field) {
  if (!field.present()) return 0;
  // A short memo is read whole: that it came whole tells that the file
  // holds it, without asking the file's length.
  std::vector<uint8_t> bytes(std::max(cdx::fpt::kContentHeaderSize, size_t(std::min<uint64_t>(field.length, 1024))));
  const size_t got =
      field.block < firstDataBlock() ? 0 : storage_->readAt(position(field.block), bytes.data(), bytes.size());
  if (got < field.length) requireInFile(field, field.length);
  const uint8_t* head = bytes.data();
  const size_t headGot = std::min(got, cdx::fpt::kContentHeaderSize);
  if (!cdx::fpt::startsLikeContentHeader(head, headGot)) return field.length;
  const auto parsed = cdx::fpt::parseContentHeader(head, headGot);
  if (!parsed) return 0;
  if (uint64_t(cdx::fpt::kContentHeaderSize) + parsed->length > got)
    requireInFile(field, uint64_t(cdx::fpt::kContentHeaderSize) + parsed->length);
  return parsed->length;
}

std::optional<std::vector<uint8_t>> ZmtFile::readBinary(const ZmtField& field, bool raw) {
  if (!field.present()) return std::nullopt;
  // Raw reads serve the memo parts of variable fields, whose blank record
  // refers to no block the file has: as for FPT files, a block past the end
  // holds nothing. A memo that starts in the file and runs past it is cut.
  if (raw) {
    if (position(field.block) >= storage_->size()) return std::nullopt;
    return readStored(field, std::numeric_limits<size_t>::max());
  }
  requireInFile(field, field.length);
  uint8_t head[cdx::fpt::kContentHeaderSize] = {};
  const size_t got = storage_->readAt(position(field.block), head, sizeof head);
  if (!cdx::fpt::startsLikeContentHeader(head, got)) return readStored(field, std::numeric_limits<size_t>::max());
  const auto parsed = cdx::fpt::parseContentHeader(head, got);
  if (!parsed) return std::nullopt;
  requireInFile(field, uint64_t(cdx::fpt::kContentHeaderSize) + parsed->length);
  std::vector<uint8_t> data(parsed->length);
  const uint64_t at = position(field.block) + cdx::fpt::kContentHeaderSize;
  if (storage_->readAt(at, data.data(), data.size()) != data.size())
    throw FptError(cdx::fpt::kErrMemoRead, name_ + ": memo block " + std::to_string(field.block));
  return data;
}

}  // namespace mxe::nzr::memo
