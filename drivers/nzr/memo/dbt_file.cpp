#include "nzr/memo/dbt_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "cdx/memo/fpt_error.h"
#include "format_adapters/memo_write_lock.h"
#include "os/endian.h"

namespace mxe::nzr::memo {

using cdx::fpt::FptError;

namespace {

uint32_t blocksFor(uint64_t bytes) { return uint32_t((bytes + dbt::kBlockSize - 1) / dbt::kBlockSize); }

}  // namespace

void DbtFile::create(MemoStorage& storage, std::string_view baseName, const std::string& name) {
  std::array<uint8_t, dbt::kHeaderSize> header{};
  os::store_le32(&header[dbt::kNextFree], 1);
  std::memcpy(&header[dbt::kBaseName], baseName.data(), std::min(baseName.size(), dbt::kBaseNameSize));
  os::store_le16(&header[dbt::kVersion], dbt::kVersionValue);
  os::store_le16(&header[dbt::kBlockSizeField], uint16_t(dbt::kBlockSize));
  if (storage.writeAt(0, header.data(), header.size()) != header.size())
    throw FptError(cdx::fpt::kErrFileWrite, name);
  storage.truncate(header.size());
}

bool DbtFile::inFile(uint32_t block) { return block != 0 && position(block) < storage_->size(); }

const DbtFile::Look& DbtFile::look(uint32_t block) {
  const uint64_t epoch = storage_->readEpoch();
  if (look_.block == block && look_.epoch == epoch) return look_;
  look_.block = 0;
  // An exclusive table's reads come from its cache: there a look takes no
  // more than a content header, as its texts are read by themselves.
  const size_t wanted = shared_ ? dbt::kReadPiece : cdx::fpt::kContentHeaderSize;
  look_.bytes.resize(wanted);
  look_.bytes.resize(storage_->readAt(position(block), look_.bytes.data(), look_.bytes.size()));
  look_.fileEnds = look_.bytes.size() < wanted;
  look_.block = block;
  look_.epoch = epoch;
  return look_;
}

bool DbtFile::withinFile(const Look& start, uint64_t from, uint64_t length) {
  const uint64_t held = start.bytes.size() - std::min<uint64_t>(from, start.bytes.size());
  if (length <= held) return true;
  if (start.fileEnds) return false;
  const uint64_t size = storage_->size();
  const uint64_t at = position(start.block) + from;
  return at <= size && length <= size - at;
}

std::optional<std::string> DbtFile::readText(uint32_t block, size_t limit) {
  if (block == 0) return std::nullopt;
  std::string text;
  uint64_t at = position(block);
  std::array<uint8_t, dbt::kReadPiece> piece{};
  for (bool first = true; text.size() < limit; first = false) {
    const size_t wanted = std::min(piece.size(), limit - text.size());
    size_t got = 0;
    if (first) {
      // The first piece is the one a look at the memo took.
      const Look& start = look(block);
      got = std::min(wanted, start.bytes.size());
      if (got != 0) std::memcpy(piece.data(), start.bytes.data(), got);
    } else {
      got = storage_->readAt(at, piece.data(), wanted);
    }
    // Every text ends with its end mark: one that the end of the file cuts
    // (or that starts past it) lost its tail, and is reported rather than
    // read as a shorter text.
    if (got == 0)
      throw FptError(cdx::fpt::kErrMemoRead,
                     name_ + ": memo at block " + std::to_string(block) + " runs past the end of the memo file");
    if (first && got >= 8 && piece[0] == dbt::kForeignMark && piece[1] == dbt::kForeignMark)
      throw FptError(cdx::fpt::kErrMemoFormat, name_ + ": memo block " + std::to_string(block));
    const uint8_t* end = std::find(piece.data(), piece.data() + got, dbt::kEndMark);
    text.append(reinterpret_cast<const char*>(piece.data()), size_t(end - piece.data()));
    if (end != piece.data() + got) break;
    at += got;
  }
  return text;
}

std::optional<ParsedContentHeader> DbtFile::contentHeader(uint32_t block) {
  if (block == 0) return std::nullopt;
  // Nothing read at the block: it starts past the file's end.
  const Look& start = look(block);
  if (start.bytes.empty()) return std::nullopt;
  const size_t got = std::min(start.bytes.size(), cdx::fpt::kContentHeaderSize);
  auto header = cdx::fpt::parseContentHeader(start.bytes.data(), got);
  // A length the file cannot hold is a damaged header, never a size to trust.
  if (header && !withinFile(start, got, header->length))
    throw FptError(cdx::fpt::kErrMemoRead,
                   name_ + ": memo at block " + std::to_string(block) + " runs past the end of the memo file");
  return header;
}

std::optional<std::vector<uint8_t>> DbtFile::readBinary(uint32_t block) {
  const auto header = contentHeader(block);
  if (!header) return std::nullopt;
  std::vector<uint8_t> data(header->length);
  // Short data lies in the piece its header came with.
  if (const Look& start = look(block); cdx::fpt::kContentHeaderSize + data.size() <= start.bytes.size()) {
    std::copy_n(start.bytes.begin() + cdx::fpt::kContentHeaderSize, data.size(), data.begin());
    return data;
  }
  const uint64_t at = position(block) + cdx::fpt::kContentHeaderSize;
  if (storage_->readAt(at, data.data(), data.size()) != data.size())
    throw FptError(cdx::fpt::kErrMemoRead, name_ + ": memo block " + std::to_string(block));
  return data;
}

// The blocks of the text at `block`: up to the one that holds its end mark
// (or the end of the file), but no more than `enough`. A damaged text
// without its end mark may run over gigabytes of a sparse file; a write
// only needs to know whether its own blocks fit.
uint32_t DbtFile::blocksOfText(uint32_t block, uint32_t enough) {
  std::array<uint8_t, dbt::kBlockSize> piece{};
  uint32_t blocks = 0;
  for (uint64_t at = position(block); blocks < enough; at += dbt::kBlockSize) {
    const size_t got = storage_->readAt(at, piece.data(), piece.size());
    if (got == 0) {
      if (blocks == 0) throw FptError(cdx::fpt::kErrMemoRead, name_ + ": memo block " + std::to_string(block));
      return blocks;
    }
    ++blocks;
    if (std::find(piece.data(), piece.data() + got, dbt::kEndMark) != piece.data() + got || got < piece.size())
      return blocks;
  }
  return blocks;
}

// No other memo may start on the blocks, nor may the nearest one below run
// on to them: a reference into the middle of a text, or a text that lost its
// end mark, would otherwise be written over.
bool DbtFile::ownBlocks(uint32_t block, uint32_t count, MemoOwners* owners) {
  if (!owners) return true;
  if (owners->held(block, count)) return false;
  const uint32_t below = owners->startBelow(block);
  if (below == 0 || !inFile(below)) return true;
  const uint32_t gap = block - below;
  return blocksOfText(below, gap + 1) <= gap;
}

// Takes the blocks for `bytes` bytes at the end: the next free block moves on
// and the append mark is set.
uint32_t DbtFile::append(size_t bytes) {
  std::array<uint8_t, 8> head{};
  if (storage_->readAt(0, head.data(), head.size()) != head.size())
    throw FptError(cdx::fpt::kErrMemoRead, name_ + ": memo file header");
  // New memos go where the file ends. A next free block inside the header or
  // before the file's end would put the memo over the header or over other
  // memos; one beyond it (a damaged header, or a writer killed between the
  // header and its memo) would leave a gap of any size before the memo.
  const uint32_t block = std::max(blocksFor(storage_->size()), uint32_t(1));
  const uint64_t next = uint64_t(block) + blocksFor(bytes);
  if (next > UINT32_MAX) throw FptError(cdx::fpt::kErrFileWrite, name_ + ": memo file full");
  os::store_le32(&head[dbt::kNextFree], uint32_t(next));
  head[dbt::kAppendMark] = dbt::kEndMark;
  if (storage_->writeAt(0, head.data(), 5) != 5) throw FptError(cdx::fpt::kErrFileWrite, name_);
  return block;
}

template <class Body>
std::optional<uint32_t> DbtFile::underLock(MemoOwners* owners, Body&& body) {
  return driver::underMemoWriteLock(*storage_, shared_, kMemoLockOffset, 1, driver::MemoUnlockFailure::Ignored, owners,
                                    [&] { return storage_->size(); }, body);
}

// Writes the header bytes, the data and the end mark at `block`.
uint32_t DbtFile::store(uint32_t block, std::span<const uint8_t> head, std::span<const uint8_t> data) {
  std::vector<uint8_t> image;
  image.reserve(head.size() + data.size() + 1);
  image.insert(image.end(), head.begin(), head.end());
  image.insert(image.end(), data.begin(), data.end());
  image.push_back(dbt::kEndMark);
  if (storage_->writeAt(position(block), image.data(), image.size()) != image.size())
    throw FptError(cdx::fpt::kErrFileWrite, name_);
  return block;
}

std::optional<uint32_t> DbtFile::writeText(uint32_t oldBlock, std::span<const uint8_t> data, MemoOwners* owners) {
  return underLock(owners, [&] {
    uint32_t block = 0;
    const uint32_t needed = uint32_t(data.size() / dbt::kBlockSize + 1);
    if (inFile(oldBlock) && ownBlocks(oldBlock, needed, owners)) {
      // Below one block it fits whatever the old memo took; above, it must
      // fit the blocks the old text runs over, its end mark included.
      if (data.size() < dbt::kBlockSize || blocksOfText(oldBlock, needed) >= needed) block = oldBlock;
    }
    if (block == 0) block = append(data.size() + 1);
    return store(block, {}, data);
  });
}

std::optional<uint32_t> DbtFile::writeBinary(uint32_t oldBlock, const ContentHeader* header,
                                            std::span<const uint8_t> data, MemoOwners* owners) {
  const size_t bytes = (header ? header->size() : 0) + data.size();
  return underLock(owners, [&] {
    uint32_t block = 0;
    if (inFile(oldBlock) && ownBlocks(oldBlock, blocksFor(bytes + 1), owners)) {
      if (bytes < dbt::kBlockSize) {
        block = oldBlock;
      } else {
        std::array<uint8_t, cdx::fpt::kContentHeaderSize> old{};
        if (storage_->readAt(position(oldBlock), old.data(), old.size()) != old.size())
          throw FptError(cdx::fpt::kErrMemoRead, name_ + ": memo block " + std::to_string(oldBlock));
        const auto parsed = cdx::fpt::parseContentHeader(old.data(), old.size());
        if (parsed && blocksFor(uint64_t(parsed->length) + old.size()) >= blocksFor(bytes + 1)) block = oldBlock;
      }
    }
    if (block == 0) block = append(bytes + 1);
    return store(block, header ? std::span<const uint8_t>(*header) : std::span<const uint8_t>(), data);
  });
}

}  // namespace mxe::nzr::memo
