// One open FPT memo file: its header, memos read by block number, memos
// written in place or in blocks appended at the end, pictures and BLOBs with
// their content header, and the memo reference in a record's memo field.
//
// Promises: every length read from the file is bounded by the file's size
// (or, for a text, by the longest text, 64 KB) before it sizes a buffer or a
// read, so no byte past the end of the file is ever handed out; the header fields are never written over by a memo; in
// shared use, blocks are taken only while the memo file's lock byte is held.
// Failures the driver reports by number throw FptError; a memo that cannot
// be found is not a failure (readers return nothing, kind tests None).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/memo_owners.h"
#include "fpt_error.h"
#include "fpt_layout.h"
#include "memo_pointer.h"
#include "memo_storage.h"

namespace mxe::cdx::fpt {

// The memo file beside a table: an existing one with the extension ".FPT" in
// any letter case, else the name to create, its extension in the case of the
// table's own.
std::string memoFileName(std::string_view tablePath);

// The 8 bytes at the start of a memo.
struct MemoHeader {
  uint32_t type;
  uint32_t length;  // data bytes after the memo header
};

// How a write ended. Reportable failures throw FptError instead.
enum class WriteResult {
  Unchanged,     // nothing to store and nothing to clear: the field is as it was
  FieldChanged,  // the field refers to the new memo (or to none); the record must be written
  Failed,        // the lock byte could not be had in time, or not released: no report of its own
};

// Works on a storage that must outlive it; holds no state of the file but
// its block size, so several FptFile objects (processes, handles) may share
// one memo file.
class FptFile {
 public:
  // Writes the header of a new memo file into `storage` (emptied first):
  // next free block and block size, then zero bytes up to 512.
  // Refuses a block size of 0 or above 65535 (2850) and a short write (2500 with `name`).
  static FptFile create(MemoStorage& storage, uint32_t blockSize, bool shared, std::string name = {});

  // Reads the header of an existing memo file. Refuses a file shorter than
  // the header's fields (2250) and a block size of 0 or above 65535 (900),
  // both with `name`.
  static FptFile open(MemoStorage& storage, bool shared, std::string name = {});

  uint32_t blockSize() const noexcept { return blockSize_; }
  const std::string& name() const noexcept { return name_; }
  // The next free block as the file says now (never cached: other users append).
  uint32_t nextFreeBlock();

  // --- by block number -------------------------------------------------

  // A memo is read from its start, header and first bytes together; what
  // one read took serves the other questions about that memo for as long as
  // the storage's readEpoch stands. After this the next read goes to the file.
  void forgetLook() noexcept { look_.block = 0; }

  // The memo header at `block`, nothing when the block lies beyond the end
  // of the file. A header cut short by the end of the file throws 2250.
  std::optional<MemoHeader> readMemoHeader(uint32_t block);

  // True when a memo starts at `block`: past the file header, with a memo
  // header of a known type whose stored length ends within the file. Never
  // throws for a block the file does not hold.
  bool holdsMemoAt(uint32_t block);

  // Picture, Blob, Text, or None (no memo, or data that starts with a
  // signature but has no valid content header). A content header counts
  // only when its length fits the memo's stored length.
  MemoKind kindOf(uint32_t block);
  // True for binary data written without a content header (its memo type
  // says so): it is copied as it is stored, never as a text.
  bool storedAsBinary(uint32_t block);
  // Text: the stored length; picture or BLOB: the length in its content
  // header; otherwise 0. A stored length that runs past the end of the file
  // throws 2250: callers size buffers by the result.
  uint32_t binaryLength(uint32_t block);

  // Up to `length` bytes of the memo's data (with `raw`, from its memo header
  // on) into `buffer`; the number read, 0 when the block lies beyond the
  // file. Nothing at all to read throws 2250.
  size_t readBlock(uint32_t block, uint8_t* buffer, size_t length, bool raw);

  // The memo's text, cleaned (see cleanMemoText), unscrambled first when
  // `unscramble` is given, and word-wrapped to `lineWidth` when it is 10 or
  // more. Nothing when there is no memo. Throws 3700 for a text longer than
  // 65518 bytes and 2250 for a stored length that runs past the end of the file.
  std::optional<std::string> readText(uint32_t block, int lineWidth, const MemoScrambler* unscramble);

  // The memo's bytes: with `typedText` everything stored (a text), without it
  // a picture's or BLOB's own bytes after the content header. Nothing when
  // there is no memo or the content header is missing. Throws 2100 for a
  // memo header cut short and 2250 for lengths that run past the memo or the file.
  std::optional<std::vector<uint8_t>> readBinary(uint32_t block, bool typedText);

  // A picture memo's device-independent bitmap (its bitmap without the
  // 14-byte file header); nothing when the memo is no picture or too short
  // to hold a bitmap.
  std::optional<std::string> pictureBitmap(uint32_t block);
  // Writes zero bytes over the data of the memo at `block` (its header and
  // blocks stay): for a text no record refers to any more. Throws 2250 when
  // the memo does not lie whole in the file, 3900 for a short write.
  void eraseData(uint32_t block);

  // Stores `data` in the blocks of `oldBlock` when they are enough, else in
  // blocks appended where the file ends; returns the block, or nothing when
  // the lock byte could not be had or released. Unless `raw`, a memo header
  // goes first. With `scramble` the stored bytes are scrambled (the caller's
  // stay plain). Throws 2250 / 3900 when the file header cannot be read /
  // rewritten, 900 when its next free block lies in the file header.
  // With `owners`, the old blocks are reused only when no other memo starts
  // on them and the nearest memo below ends before them (a damaged length or
  // reference would otherwise have the write replace another record's
  // memo); the owners learn the file's length, its allocation state, before
  // and after.
  std::optional<uint32_t> writeMemo(uint32_t oldBlock, std::span<const uint8_t> data, bool raw,
                                    const MemoScrambler* scramble, driver::MemoOwners* owners = nullptr);
  // Same for a picture or BLOB: the content header (when given) and the data
  // under one memo header; never scrambled. Data without a content header is
  // marked binary in the memo header. A short write throws 2500.
  std::optional<uint32_t> writeBinaryMemo(uint32_t oldBlock, const ContentHeader* header,
                                          std::span<const uint8_t> data, driver::MemoOwners* owners = nullptr);

  // --- by memo field (the driver's memo operations) ----------------------

  bool isPicture(ConstMemoField field) { return kindOf(memoBlock(field)) == MemoKind::Picture; }
  bool storedAsBinary(ConstMemoField field) { return storedAsBinary(memoBlock(field)); }
  // 2 text, 1 BLOB, 0 otherwise (a picture too: ask isPicture first).
  int binaryKind(ConstMemoField field);
  uint32_t binaryLength(ConstMemoField field) { return binaryLength(memoBlock(field)); }
  std::optional<std::string> readText(ConstMemoField field, int lineWidth, const MemoScrambler* unscramble) {
    return readText(memoBlock(field), lineWidth, unscramble);
  }
  std::optional<std::vector<uint8_t>> readBinary(ConstMemoField field, bool typedText) {
    return readBinary(memoBlock(field), typedText);
  }
  // Stores the text and puts its block into the field. An empty text clears
  // a field that has a memo (the memo file is not touched) and leaves an
  // empty field as it is. With `keepOld` the new text never goes over the
  // old one, which stays readable until the record points elsewhere.
  WriteResult write(MemoField field, std::span<const uint8_t> data, bool raw, const MemoScrambler* scramble,
                    bool keepOld = false, driver::MemoOwners* owners = nullptr);
  // Stores a picture or BLOB (the content header when given, then the data)
  // and puts its block into the field. Nothing to store clears the field as
  // `write` does.
  WriteResult writeBinary(MemoField field, const ContentHeader* header, std::span<const uint8_t> data,
                          bool keepOld = false, driver::MemoOwners* owners = nullptr);
  // Puts a picture memo on the clipboard (os::ui::putPicture); false when the
  // field holds no picture.
  bool toClipboard(ConstMemoField field);

 private:
  FptFile(MemoStorage& storage, uint32_t blockSize, bool shared, std::string name)
      : storage_(&storage), blockSize_(blockSize), shared_(shared), name_(std::move(name)) {}

  uint64_t position(uint32_t block) const { return uint64_t(block) * blockSize_; }
  uint64_t blocksFor(uint64_t bytes) const { return (bytes + blockSize_ - 1) / blockSize_; }
  // A memo at `at`, past the file's end at `size`, is none, as other
  // readers take a reference past the end; but one the header's next free
  // block gives to the file is a memo the file lost (cut short, or read at
  // a block size changed since): that throws FptError(900), so that it is
  // never read as none.
  void refuseLostMemo(uint64_t at, uint64_t size);
  // The data bytes of the memo at `block` that the file holds, at most `limit`.
  std::vector<uint8_t> readData(uint32_t block, const MemoHeader& header, size_t limit);
  // The start of the memo at `block` (see forgetLook): its header and the
  // data bytes after it, up to kLookSize bytes in all or the end of the file.
  // Null for block 0 and a block in the file header, and (see
  // refuseLostMemo) for one past the file's end; a header the end of the file
  // cuts throws `cutError`.
  struct MemoLook {
    uint32_t block = 0;  // 0: nothing held
    uint64_t epoch = 0;
    std::vector<uint8_t> bytes;
    bool fileEnds = false;  // the file ends where the bytes do
    MemoHeader header() const;
    // The data bytes held.
    size_t dataHeld() const { return bytes.size() - kMemoHeaderSize; }
  };
  static constexpr size_t kLookSize = 1024;
  const MemoLook* look(uint32_t block, int32_t cutError);
  // True when the `length` data bytes of the memo `look` holds the start of
  // lie within the file (asking the file's length only when the bytes held
  // cannot tell).
  bool lengthWithinFile(const MemoLook& look, uint64_t length);
  // Writes `image` in place of the memo at oldBlock when it fits there and
  // the blocks are the memo's own, else at the first free block; the block written.
  uint32_t storeMemo(uint32_t oldBlock, std::span<const uint8_t> image, int32_t shortWriteError,
                     const char* shortWrite, driver::MemoOwners* owners);
  // True when the `count` blocks from `block` belong to the memo being
  // rewritten as far as `owners` and the memo headers can tell.
  bool ownBlocks(uint32_t block, uint64_t count, driver::MemoOwners* owners);
  uint32_t appendBlocks(uint64_t blocksNeeded, const std::function<uint32_t(uint32_t)>& writeAt);
  template <class WriteBody>
  std::optional<uint32_t> underLock(driver::MemoOwners* owners, WriteBody&& body);
  WriteResult clearField(MemoField field);

  MemoStorage* storage_;
  uint32_t blockSize_;
  bool shared_;
  std::string name_;
  MemoLook look_;
};

}  // namespace mxe::cdx::fpt
