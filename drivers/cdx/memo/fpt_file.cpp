#include "fpt_file.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "file/file_names.h"
#include "format_adapters/memo_write_lock.h"
#include "memo_text.h"
#include "os/endian.h"
#include "os/ui.h"

namespace mxe::cdx::fpt {

std::string memoFileName(std::string_view tablePath) { return driver::companionFile(tablePath, ".FPT"); }

namespace {

std::string describe(const std::string& name, const char* what) {
  return name.empty() ? std::string(what) : name + ": " + what;
}

}  // namespace

// --- header ------------------------------------------------------------------

FptFile FptFile::create(MemoStorage& storage, uint32_t blockSize, bool shared, std::string name) {
  if (blockSize == 0 || blockSize > kMaxBlockSize)
    throw FptError(kErrMemoBlockSize, describe(name, ("block size " + std::to_string(blockSize)).c_str()));
  uint8_t header[kFileHeaderSize] = {};
  os::store_be32(header + kNextFreeOffset, firstFreeBlock(blockSize));
  os::store_be32(header + kBlockSizeOffset, blockSize);
  if (storage.writeAt(0, header, kFileHeaderFields) != kFileHeaderFields)
    throw FptError(kErrFileWrite, describe(name, "short write of the memo file header"));
  if (storage.writeAt(kFileHeaderFields, header + kFileHeaderFields, kFileHeaderSize - kFileHeaderFields) !=
      kFileHeaderSize - kFileHeaderFields)
    throw FptError(kErrFileWrite, describe(name, "short write of the memo file header"));
  storage.truncate(kFileHeaderSize);
  return FptFile(storage, blockSize, shared, std::move(name));
}

FptFile FptFile::open(MemoStorage& storage, bool shared, std::string name) {
  uint8_t header[kFileHeaderFields];
  if (storage.readAt(0, header, sizeof header) != sizeof header)
    throw FptError(kErrMemoRead, describe(name, "memo file shorter than its header"));
  const uint32_t blockSize = os::load_be32(header + kBlockSizeOffset);
  // Block size 0 would put every memo at offset 0, over the header; a size
  // beyond what the header's last two bytes hold would put the first memo
  // gigabytes past the end of the file.
  if (blockSize == 0 || blockSize > kMaxBlockSize)
    throw FptError(kErrMemoFormat, describe(name, ("memo block size " + std::to_string(blockSize)).c_str()));
  return FptFile(storage, blockSize, shared, std::move(name));
}

void FptFile::refuseLostMemo(uint64_t at, uint64_t size) {
  // Every writer puts a memo's bytes in before the header gives its blocks
  // away: blocks below the next free one lie within the file.
  const uint32_t next = nextFreeBlock();
  if (at >= position(next)) return;
  throw FptError(kErrMemoFormat, describe(name_, ("memo at " + std::to_string(at) + " past the file's end at " +
                                                  std::to_string(size) + ", below its next free block " +
                                                  std::to_string(next) + " of " + std::to_string(blockSize_) +
                                                  " bytes: the file was cut short or its block size changed")
                                                     .c_str()));
}

uint32_t FptFile::nextFreeBlock() {
  uint8_t header[kFileHeaderFields];
  if (storage_->readAt(0, header, sizeof header) != sizeof header)
    throw FptError(kErrMemoRead, describe(name_, "memo file header cannot be read"));
  return os::load_be32(header + kNextFreeOffset);
}

// --- reading -----------------------------------------------------------------

MemoHeader FptFile::MemoLook::header() const {
  return MemoHeader{os::load_be32(bytes.data() + kMemoTypeOffset), os::load_be32(bytes.data() + kMemoLengthOffset)};
}

const FptFile::MemoLook* FptFile::look(uint32_t block, int32_t cutError) {
  const uint64_t at = position(block);
  // Block 0 is "no memo"; with tiny block sizes the first blocks would be
  // the file header itself.
  if (block == 0 || at < kFileHeaderFields) return nullptr;
  const uint64_t epoch = storage_->readEpoch();
  if (look_.block == block && look_.epoch == epoch) return &look_;
  // One read for the header and, mostly, the whole text: the file's length
  // is asked only where the read ends short of the header. An exclusive
  // table's reads come from its cache: there the header alone is read, as
  // its memo texts are read by themselves.
  look_.block = 0;
  const size_t wanted = shared_ ? kLookSize : kMemoHeaderSize;
  look_.bytes.resize(wanted);
  const size_t got = storage_->readAt(at, look_.bytes.data(), wanted);
  look_.bytes.resize(got);
  look_.fileEnds = got < wanted;
  if (got < kMemoHeaderSize) {
    if (const uint64_t size = storage_->size(); at > size) {
      refuseLostMemo(at, size);
      return nullptr;
    }
    throw FptError(cutError, describe(name_, "memo header cut short by the end of the file"));
  }
  look_.block = block;
  look_.epoch = epoch;
  return &look_;
}

bool FptFile::lengthWithinFile(const MemoLook& look, uint64_t length) {
  if (length <= look.dataHeld()) return true;
  if (look.fileEnds) return false;
  const uint64_t size = storage_->size();
  const uint64_t at = position(look.block) + kMemoHeaderSize;
  return at <= size && length <= size - at;
}

std::optional<MemoHeader> FptFile::readMemoHeader(uint32_t block) {
  const MemoLook* start = look(block, kErrMemoRead);
  if (!start) return std::nullopt;
  return start->header();
}

bool FptFile::holdsMemoAt(uint32_t block) {
  const uint64_t at = position(block);
  const uint64_t size = storage_->size();
  if (block == 0 || at < kFileHeaderSize || at + kMemoHeaderSize > size) return false;
  const auto header = readMemoHeader(block);
  // Types 0 to 2: binary data, text, and the object memos of other writers.
  return header && header->type <= 2 && header->length <= size - at - kMemoHeaderSize;
}

std::vector<uint8_t> FptFile::readData(uint32_t block, const MemoHeader& header, size_t limit) {
  const size_t wanted = size_t(std::min<uint64_t>(header.length, limit));
  const MemoLook* start = look(block, kErrMemoRead);
  if (!start) return {};
  // The bytes the first read took; the rest, where the memo goes on past
  // them, with one read more (fewer bytes only where the file ends).
  const size_t held = std::min(wanted, start->dataHeld());
  std::vector<uint8_t> data(start->bytes.begin() + kMemoHeaderSize, start->bytes.begin() + kMemoHeaderSize + held);
  if (held == wanted || start->fileEnds) return data;
  data.resize(wanted);
  const uint64_t at = position(block) + kMemoHeaderSize + held;
  data.resize(held + storage_->readAt(at, data.data() + held, wanted - held));
  return data;
}

MemoKind FptFile::kindOf(uint32_t block) {
  const auto header = readMemoHeader(block);
  if (!header) return MemoKind::None;
  // Only the memo's own bytes may make its content header: a short memo
  // never borrows the bytes of whatever follows it.
  const std::vector<uint8_t> head = readData(block, *header, kContentHeaderSize);
  if (!head.empty() && !startsLikeContentHeader(head.data(), head.size())) return MemoKind::Text;
  const auto content = parseContentHeader(head.data(), head.size());
  if (!content || content->length > header->length - kContentHeaderSize) return MemoKind::None;
  return content->kind;
}

uint32_t FptFile::binaryLength(uint32_t block) {
  const MemoKind kind = kindOf(block);
  // Callers size their buffers by this length: it must not promise more
  // bytes than the file holds (a content length is bounded by the stored one).
  if (kind != MemoKind::None && !lengthWithinFile(*look(block, kErrMemoRead), readMemoHeader(block)->length))
    throw FptError(kErrMemoRead, describe(name_, "memo runs past the end of the file"));
  switch (kind) {
    case MemoKind::Text:
      return readMemoHeader(block)->length;
    case MemoKind::Picture:
    case MemoKind::Blob: {
      const auto header = readMemoHeader(block);
      const std::vector<uint8_t> head = readData(block, *header, kContentHeaderSize);
      return os::load_le32(head.data() + kContentLengthOffset);
    }
    case MemoKind::None:
      break;
  }
  return 0;
}

bool FptFile::storedAsBinary(uint32_t block) {
  const auto header = readMemoHeader(block);
  return header && header->type == kMemoTypeBinary && kindOf(block) == MemoKind::Text;
}

int FptFile::binaryKind(ConstMemoField field) {
  const MemoKind kind = kindOf(memoBlock(field));
  return kind == MemoKind::Text || kind == MemoKind::Blob ? int(kind) : 0;
}

size_t FptFile::readBlock(uint32_t block, uint8_t* buffer, size_t length, bool raw) {
  if (length == 0 || block == 0) return 0;
  const uint64_t at = position(block) + (raw ? 0 : kMemoHeaderSize);
  if (at > storage_->size()) return 0;
  const size_t got = storage_->readAt(at, buffer, length);
  if (got == 0) throw FptError(kErrMemoRead, describe(name_, "memo block beyond the end of the file"));
  return got;
}

std::optional<std::string> FptFile::readText(uint32_t block, int lineWidth, const MemoScrambler* unscramble) {
  const auto header = readMemoHeader(block);
  if (!header) return std::nullopt;
  if (header->length > kMaxMemoText) throw FptError(kErrMemoTooLong, describe(name_, "memo text too long"));
  std::vector<uint8_t> data = readData(block, *header, kMaxMemoText);
  if (data.size() < header->length)
    throw FptError(kErrMemoRead, describe(name_, "memo runs past the end of the file"));
  if (data.empty()) return std::nullopt;
  if (unscramble) unscramble->unscramble(data.data(), data.size());
  std::string text(data.begin(), data.end());
  cleanMemoText(text);
  return lineWidth < kMinWrapWidth ? text : wrapMemoText(text, lineWidth);
}

std::optional<std::vector<uint8_t>> FptFile::readBinary(uint32_t block, bool typedText) {
  const uint64_t at = position(block);
  const MemoLook* start = look(block, kErrFileRead);
  if (!start) return std::nullopt;
  const MemoHeader header = start->header();
  if (!lengthWithinFile(*start, header.length))
    throw FptError(kErrMemoRead, describe(name_, "memo runs past the end of the file"));
  uint64_t skip = 0;
  uint64_t count = header.length;
  if (!typedText) {
    if (header.length < kContentHeaderSize) return std::nullopt;
    const std::vector<uint8_t> head = readData(block, header, kContentHeaderSize);
    count = os::load_le32(head.data() + kContentLengthOffset);
    // The header's length must stay inside the memo, or the read would hand
    // out the bytes of the memos that follow.
    if (count > header.length - kContentHeaderSize)
      throw FptError(kErrMemoRead, describe(name_, "content length runs past the memo"));
    skip = kContentHeaderSize;
  }
  std::vector<uint8_t> data;
  try {
    data.resize(size_t(count));
  } catch (const std::bad_alloc&) {
    throw FptError(kErrMemoryWindows, describe(name_, "no memory for the memo"));
  }
  // A short memo lies whole in the bytes its header came with.
  if (start->block == block && skip + count <= start->dataHeld()) {
    if (count != 0) std::memcpy(data.data(), start->bytes.data() + kMemoHeaderSize + skip, size_t(count));
    return data;
  }
  if (storage_->readAt(at + kMemoHeaderSize + skip, data.data(), data.size()) != data.size()) return std::nullopt;
  return data;
}

void FptFile::eraseData(uint32_t block) {
  const std::optional<MemoHeader> header = readMemoHeader(block);
  if (!header) return;
  const uint64_t at = position(block) + kMemoHeaderSize;
  const uint64_t size = storage_->size();
  if (at > size || header->length > size - at)
    throw FptError(kErrMemoRead, describe(name_, "memo runs past the end of the file"));
  if (!writeZeros(*storage_, at, header->length))
    throw FptError(kErrMemoWrite, describe(name_, "memo text cannot be erased"));
}

std::optional<std::string> FptFile::pictureBitmap(uint32_t block) {
  if (kindOf(block) != MemoKind::Picture) return std::nullopt;
  const uint32_t length = binaryLength(block);
  // A picture too short for the bitmap's file header holds no bitmap.
  if (length <= kBitmapFileHeaderSize) return std::nullopt;
  std::string bitmap;
  try {
    bitmap.resize(length - kBitmapFileHeaderSize);
  } catch (const std::bad_alloc&) {
    throw FptError(kErrMemoryWindows, describe(name_, "no memory for the picture"));
  }
  const uint64_t at = position(block) + kMemoHeaderSize + kContentHeaderSize + kBitmapFileHeaderSize;
  if (storage_->readAt(at, bitmap.data(), bitmap.size()) != bitmap.size()) return std::nullopt;
  return bitmap;
}

bool FptFile::toClipboard(ConstMemoField field) {
  const auto bitmap = pictureBitmap(memoBlock(field));
  if (!bitmap) return false;
  os::ui::putPicture(*bitmap);
  return true;
}

// --- writing -----------------------------------------------------------------

template <class WriteBody>
std::optional<uint32_t> FptFile::underLock(driver::MemoOwners* owners, WriteBody&& body) {
  // New memos grow the file; only a rewrite in a memo's own blocks leaves it.
  return driver::underMemoWriteLock(*storage_, shared_, kMemoLockOffset, kMemoLockLength,
                                    driver::MemoUnlockFailure::Fails, owners, [&] { return storage_->size(); }, body);
}

bool FptFile::ownBlocks(uint32_t block, uint64_t count, driver::MemoOwners* owners) {
  if (!owners) return true;
  if (owners->held(block, uint32_t(std::min<uint64_t>(count, UINT32_MAX)))) return false;
  const uint32_t below = owners->startBelow(block);
  const uint64_t at = position(below);
  // A memo below that lies beyond the file holds nothing here; one whose
  // header the file cuts cannot tell where it ends.
  if (below == 0 || at < kFileHeaderFields || at >= storage_->size()) return true;
  uint8_t bytes[kMemoHeaderSize];
  if (storage_->readAt(at, bytes, sizeof bytes) != sizeof bytes) return false;
  return below + blocksFor(kMemoHeaderSize + uint64_t(os::load_be32(bytes + kMemoLengthOffset))) <= block;
}

uint32_t FptFile::storeMemo(uint32_t oldBlock, std::span<const uint8_t> image, int32_t shortWriteError,
                            const char* shortWrite, driver::MemoOwners* owners) {
  auto writeAt = [&](uint32_t block) {
    if (storage_->writeAt(position(block), image.data(), image.size()) != image.size())
      throw FptError(shortWriteError, describe(name_, shortWrite));
    return block;
  };
  const uint64_t blocksNeeded = blocksFor(image.size());
  if (oldBlock != 0) {
    const uint64_t at = position(oldBlock);
    const uint64_t fileSize = storage_->size();
    if (at >= kFileHeaderFields && at + kMemoHeaderSize <= fileSize) {
      const auto old = readMemoHeader(oldBlock);
      // The old memo's own 8 header bytes are not counted, so its blocks are
      // never overestimated; a length past the end of the file is damage and
      // claims nothing.
      if (old && at + kMemoHeaderSize + old->length <= fileSize && blocksFor(old->length) >= blocksNeeded &&
          ownBlocks(oldBlock, blocksNeeded, owners))
        return writeAt(oldBlock);
    }
  }
  return appendBlocks(blocksNeeded, writeAt);
}

uint32_t FptFile::appendBlocks(uint64_t blocksNeeded, const std::function<uint32_t(uint32_t)>& writeAt) {
  uint8_t header[kFileHeaderFields];
  if (storage_->readAt(0, header, sizeof header) != sizeof header)
    throw FptError(kErrMemoRead, describe(name_, "memo file header cannot be read"));
  if (position(os::load_be32(header + kNextFreeOffset)) < kFileHeaderFields)
    throw FptError(kErrMemoFormat, describe(name_, "next free block lies in the file header"));
  // New memos go where the file ends. A next free block behind it would put
  // the memo over bytes that are already there; one beyond it (a damaged
  // header, or an exclusive writer killed after its cache wrote the header's
  // block but not the memos' blocks) would leave a gap of any size before
  // the memo, or no room at all in 32 bits.
  const uint64_t block = blocksFor(storage_->size());
  const uint64_t next = block + blocksNeeded;
  if (next > UINT32_MAX) throw FptError(kErrMemoWrite, describe(name_, "memo file full"));
  // The memo goes in before the header gives its blocks away: a writer
  // killed in between leaves blocks past the next free one, which the next
  // memo passes by, never a next free block past the end of the file.
  writeAt(uint32_t(block));
  os::store_be32(header + kNextFreeOffset, uint32_t(next));
  if (storage_->writeAt(0, header, sizeof header) != sizeof header)
    throw FptError(kErrMemoWrite, describe(name_, "memo file header cannot be rewritten"));
  return uint32_t(block);
}

std::optional<uint32_t> FptFile::writeMemo(uint32_t oldBlock, std::span<const uint8_t> data, bool raw,
                                           const MemoScrambler* scramble, driver::MemoOwners* owners) {
  if (data.size() > UINT32_MAX - kMemoHeaderSize) throw FptError(kErrMemoWrite, describe(name_, "memo too long"));
  const size_t headerSize = raw ? 0 : kMemoHeaderSize;
  std::vector<uint8_t> image(headerSize + data.size());
  if (!raw) {
    os::store_be32(image.data() + kMemoTypeOffset, kMemoTypeData);
    os::store_be32(image.data() + kMemoLengthOffset, uint32_t(data.size()));
  }
  if (!data.empty()) std::memcpy(image.data() + headerSize, data.data(), data.size());
  if (scramble) scramble->scramble(image.data() + headerSize, data.size());
  return underLock(owners, [&] { return storeMemo(oldBlock, image, kErrMemoWrite, "short write of a memo", owners); });
}

std::optional<uint32_t> FptFile::writeBinaryMemo(uint32_t oldBlock, const ContentHeader* header,
                                                 std::span<const uint8_t> data, driver::MemoOwners* owners) {
  const size_t contentSize = header ? kContentHeaderSize : 0;
  if (data.size() > UINT32_MAX - kMemoHeaderSize - contentSize)
    throw FptError(kErrFileWrite, describe(name_, "binary memo too long"));
  const uint32_t total = uint32_t(contentSize + data.size());
  std::vector<uint8_t> image(kMemoHeaderSize + total);
  os::store_be32(image.data() + kMemoTypeOffset, header ? kMemoTypeData : kMemoTypeBinary);
  os::store_be32(image.data() + kMemoLengthOffset, total);
  if (header) std::memcpy(image.data() + kMemoHeaderSize, header->data(), kContentHeaderSize);
  if (!data.empty()) std::memcpy(image.data() + kMemoHeaderSize + contentSize, data.data(), data.size());
  return underLock(owners,
                   [&] { return storeMemo(oldBlock, image, kErrFileWrite, "short write of a binary memo", owners); });
}

WriteResult FptFile::clearField(MemoField field) {
  if (memoBlock(field) == 0) return WriteResult::Unchanged;
  clearMemoBlock(field);
  return WriteResult::FieldChanged;
}

namespace {

WriteResult referTo(MemoField field, std::optional<uint32_t> block, const std::string& name) {
  if (!block) return WriteResult::Failed;
  if (!setMemoBlock(field, *block)) throw FptError(kErrMemoWrite, describe(name, "memo block does not fit the field"));
  return WriteResult::FieldChanged;
}

}  // namespace

WriteResult FptFile::write(MemoField field, std::span<const uint8_t> data, bool raw, const MemoScrambler* scramble,
                           bool keepOld, driver::MemoOwners* owners) {
  if (data.empty()) return clearField(field);
  return referTo(field, writeMemo(keepOld ? 0 : memoBlock(field), data, raw, scramble, owners), name_);
}

WriteResult FptFile::writeBinary(MemoField field, const ContentHeader* header, std::span<const uint8_t> data,
                                 bool keepOld, driver::MemoOwners* owners) {
  if (data.empty()) return clearField(field);
  return referTo(field, writeBinaryMemo(keepOld ? 0 : memoBlock(field), header, data, owners), name_);
}

}  // namespace mxe::cdx::fpt
