// One open DBT memo file: texts read up to their end mark, texts and
// binary data (pictures, BLOBs) written in the blocks of the memo they
// replace when they fit there, else in blocks appended at the end. Space is
// never reused otherwise.
//
// Promises: nothing is read past the end of the file, and no memo is
// written over the 24 header bytes; in shared use blocks are taken only while
// the memo lock byte is held. Failures the driver reports by number throw
// cdx::fpt::FptError (the memo errors share their numbers with FPT files).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/memo_owners.h"
#include "cdx/memo/fpt_layout.h"
#include "cdx/memo/memo_storage.h"
#include "nzr/memo/nzr_memo_layout.h"

namespace mxe::nzr::memo {

using driver::MemoOwners;
using cdx::fpt::ContentHeader;
using cdx::fpt::MemoStorage;
using cdx::fpt::ParsedContentHeader;

class DbtFile {
 public:
  // Writes the 24-byte header of a new file into the empty `storage`: next
  // free block 1, `baseName` (cut to 10 characters), 0x0102 and 512. A short
  // write throws 2500 with `name`.
  static void create(MemoStorage& storage, std::string_view baseName, const std::string& name);

  DbtFile(MemoStorage& storage, bool shared, std::string name)
      : storage_(&storage), shared_(shared), name_(std::move(name)) {}

  // The bytes of the text at `block` up to its end mark, at most `limit`;
  // nothing when the block lies beyond the end of the file. Throws 2250 when
  // nothing can be read there, 900 when the block belongs to another memo format.
  std::optional<std::string> readText(uint32_t block, size_t limit);
  // True for a block other than 0 that starts before the end of the file.
  bool inFile(uint32_t block);
  // A memo is read from its start in pieces; the first piece serves the
  // other questions about that memo (its header, its text) for as long as
  // the storage's readEpoch stands. After this the next read goes to the file.
  void forgetLook() noexcept { look_.block = 0; }

  // The picture or BLOB header at the start of the memo at `block`, nothing
  // when there is none (text) or the block lies beyond the file.
  std::optional<ParsedContentHeader> contentHeader(uint32_t block);
  // A picture's or BLOB's bytes after its header, bounded by the file.
  std::optional<std::vector<uint8_t>> readBinary(uint32_t block);

  // Stores the text (then the end mark) and returns its block: the old memo's
  // blocks when they hold it, else new ones. Nothing when the lock byte
  // could not be had. Throws 2250 when the old memo cannot be read, 2500
  // for a short write.
  // With `owners`, the old blocks are reused only when no other memo starts
  // on them (a damaged reference or a text that lost its end mark). The
  // owners learn the file's length before and after, its allocation state:
  // every new memo grows the file, only a rewrite in the memo's own blocks
  // leaves it.
  std::optional<uint32_t> writeText(uint32_t oldBlock, std::span<const uint8_t> data, MemoOwners* owners = nullptr);
  // Same for binary data with its header when given; the old memo's blocks
  // are reused only when it is a picture or BLOB itself big enough.
  std::optional<uint32_t> writeBinary(uint32_t oldBlock, const ContentHeader* header, std::span<const uint8_t> data,
                                      MemoOwners* owners = nullptr);

 private:
  uint64_t position(uint32_t block) const { return uint64_t(block) * dbt::kBlockSize; }

  // The first piece of the memo at `block` (block 0 aside): up to
  // kReadPiece bytes, none where the block starts past the file's end.
  struct Look {
    uint32_t block = 0;  // 0: nothing held
    uint64_t epoch = 0;
    std::vector<uint8_t> bytes;
    bool fileEnds = false;  // the file ends where the bytes do
  };
  const Look& look(uint32_t block);
  // True when `length` bytes after the first `from` of the memo `start`
  // holds lie within the file (asking the file's length only when the bytes
  // held cannot tell).
  bool withinFile(const Look& start, uint64_t from, uint64_t length);

  // The blocks of the text at `block`, counted up to `enough` at most.
  uint32_t blocksOfText(uint32_t block, uint32_t enough);
  // True when the `count` blocks from `block` belong to the memo being
  // rewritten as far as `owners` and the texts can tell.
  bool ownBlocks(uint32_t block, uint32_t count, MemoOwners* owners);
  uint32_t append(size_t bytes);
  template <class Body>
  std::optional<uint32_t> underLock(MemoOwners* owners, Body&& body);
  uint32_t store(uint32_t block, std::span<const uint8_t> head, std::span<const uint8_t> data);

  MemoStorage* storage_;
  bool shared_;
  std::string name_;
  Look look_;
};

}  // namespace mxe::nzr::memo
