#include "nzr/index/nzr_index_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "core/index/index_error.h"
#include "os/code_page.h"
#include "os/endian.h"

namespace mxe::nzr {

using index::IndexError;

namespace {

constexpr int32_t kIndexHeaderReadError = 2150;  // "File read error, index header : %s"

// A directory entry's tag name: the characters before the field's zero, at
// most ten. Empty when the field holds no name (no zero among its 11 bytes).
std::string entryName(const uint8_t* field) {
  const size_t length = strnlen(reinterpret_cast<const char*>(field), kMaxTagName + 1);
  if (length > kMaxTagName) return {};
  return cleanTagName(std::string_view(reinterpret_cast<const char*>(field), length));
}

bool plausiblePage(uint32_t offset) { return offset >= kPageSize && offset % kPageSize == 0; }

}  // namespace

std::string cleanTagName(std::string_view name) {
  if (std::any_of(name.begin(), name.end(), [](char c) { return uint8_t(c) < 0x20; })) return {};
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return std::string(name);
}

NzrIndexFile::NzrIndexFile(index::PageFile& file) : file_(file) {
  const uint64_t length = file.length();
  if (length % kPageSize != 0)
    throw IndexError(index::kIndexFormatError,
                     file.name() + ": length " + std::to_string(length) + " is not a whole number of pages");
  if (length > 0) readPageZero();
}

void NzrIndexFile::readPageZero() {
  std::array<uint8_t, kPageSize> page{};
  if (!file_.readPage(0, page)) throw IndexError(index::kFileReadError, file_.name() + ": page 0");
  const uint16_t first = os::load_le16(&page[file_header::kSignature]);
  tags_.clear();
  if (first == 0) {
    // A zeroed header is a file without tags, as a program makes it before
    // its first tag; pages behind it are tags whose header page 0 lost
    // (every writer puts page 0 in before the pages it names).
    if (file_.length() > kPageSize)
      throw IndexError(index::kIndexFormatError, file_.name() + ": page 0 holds no header, but the file holds " +
                                                     std::to_string(file_.length() / kPageSize - 1) + " pages more");
    counter_ = 0;
    freeHead_ = kNoPage;
    endOffset_ = uint32_t(std::max<uint64_t>(kPageSize, file_.length()));
    loadMarks(page, 0);
    return;
  }
  if ((first & kSignature) != kSignature)
    throw IndexError(index::kIndexFormatError, file_.name() + ": no index signature");
  const size_t count = os::load_le16(&page[file_header::kTagCount]);
  if (count > file_header::kMaxTags)
    throw IndexError(index::kIndexFormatError, file_.name() + ": " + std::to_string(count) + " tags in the directory");
  counter_ = os::load_le16(&page[file_header::kChangeCounter]);
  freeHead_ = os::load_le32(&page[file_header::kFreeHead]);
  endOffset_ = os::load_le32(&page[file_header::kEndOffset]);
  if (!plausiblePage(endOffset_))
    throw IndexError(index::kIndexFormatError, file_.name() + ": end offset " + std::to_string(endOffset_));
  checkEndOffset(endOffset_);
  // A file without tags ends with page 0 and names none: one that counts
  // pages past it, or holds an entry in its first slot, lost its count.
  if (count == 0 && (endOffset_ > kPageSize || page[file_header::kDirectory + file_header::kEntryName] != 0))
    throw IndexError(index::kIndexFormatError, file_.name() + ": the directory counts no tag, yet names one or counts pages up to " +
                                                   std::to_string(endOffset_));
  if (!plausiblePage(freeHead_)) freeHead_ = kNoPage;  // nothing usable on the chain
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = &page[file_header::kDirectory + i * file_header::kEntrySize];
    std::string name = entryName(entry + file_header::kEntryName);
    // Tags are found and replaced by name: an entry without a clean one
    // would be a tag that no name reaches, or one that another name's
    // creation takes for its own.
    if (name.empty())
      throw IndexError(index::kIndexFormatError,
                       file_.name() + ": directory entry " + std::to_string(i + 1) + " holds no tag name");
    tags_.push_back({std::move(name), os::load_le32(entry + file_header::kEntryHeader)});
  }
  loadMarks(page, count);
}

void NzrIndexFile::checkEndOffset(uint32_t end) {
  // Every writer puts a page in the file before the header counts it: an end
  // past the file's own is a damaged header, and taking it would have new
  // pages (and the room set aside for them) start far past what the file holds.
  const uint64_t length = file_.length();
  if (end > length)
    throw IndexError(index::kIndexFormatError, file_.name() + ": end offset " + std::to_string(end) +
                                                   " past the file's end " + std::to_string(length));
}

void NzrIndexFile::loadMarks(std::span<const uint8_t> page, size_t tags) {
  if (write_mark::inPageZero(tags) &&
      index::readMarkBlock(page.subspan(write_mark::kPlace), marks_) != index::MarkBlock::Foreign) {
    markPlace_ = write_mark::kPlace;
    return;
  }
  const uint32_t firstHeader = tags > 0 ? os::load_le32(&page[file_header::kDirectory + file_header::kEntryHeader]) : 0;
  std::array<uint8_t, index::kMarkBlockSize> block{};
  if (plausiblePage(firstHeader) && file_.readPage(firstHeader + write_mark::kPlace, block) &&
      index::readMarkBlock(block, marks_) != index::MarkBlock::Foreign) {
    markPlace_ = firstHeader + uint32_t(write_mark::kPlace);
    return;
  }
  markPlace_ = 0;
  marks_ = {};
  marks_.unknown = true;
}

bool NzrIndexFile::stampPageZero(std::span<uint8_t> page, size_t tags, bool fresh) {
  if (write_mark::inPageZero(tags) && (fresh || markPlace_ == write_mark::kPlace)) {
    marks_.unknown = false;
    index::writeMarkBlock(marks_, page.subspan(write_mark::kPlace));
    markPlace_ = write_mark::kPlace;
    return false;
  }
  if (markPlace_ == write_mark::kPlace) {
    // The directory has grown over them: they go to the first tag's header
    // page, unless another program's bytes are there.
    const uint32_t firstHeader = os::load_le32(&page[file_header::kDirectory + file_header::kEntryHeader]);
    std::array<uint8_t, index::kMarkBlockSize> block{};
    index::WriteMarks there;
    if (plausiblePage(firstHeader) && file_.readPage(firstHeader + write_mark::kPlace, block) &&
        index::readMarkBlock(block, there) != index::MarkBlock::Foreign) {
      markPlace_ = firstHeader + uint32_t(write_mark::kPlace);
    } else {
      markPlace_ = 0;
      marks_ = {};
      marks_.unknown = true;
    }
  }
  return markPlace_ != 0;
}

void NzrIndexFile::writeMarks() {
  if (markPlace_ == 0) return;
  std::array<uint8_t, index::kMarkBlockSize> block{};
  index::writeMarkBlock(marks_, block);
  if (!file_.writePage(markPlace_, block)) throw index::pageWriteError(file_, file_.name() + ": write marks");
}

void NzrIndexFile::stampTagHeader(uint32_t headerOffset, std::span<uint8_t> page) const {
  if (markPlace_ == headerOffset + write_mark::kPlace && page.size() >= kPageSize)
    index::writeMarkBlock(marks_, page.subspan(write_mark::kPlace));
}

void NzrIndexFile::create() {
  tags_.clear();
  marks_ = {};
  markPlace_ = write_mark::kPlace;
  counter_ = 0;
  freeHead_ = kNoPage;
  endOffset_ = kPageSize;
  file_.setLength(0);
  writeDirectory();
  headerChanged_ = false;
}

int NzrIndexFile::findTag(const std::string& name) const {
  for (size_t i = 0; i < tags_.size(); ++i)
    if (os::equalsIgnoringCase(tags_[i].name, name)) return int(i);
  return -1;
}

void NzrIndexFile::setTag(size_t slot, const std::string& name, uint32_t headerOffset) {
  if (slot >= file_header::kMaxTags)
    throw IndexError(index::kIndexFormatError, file_.name() + ": no room for a tag in the directory");
  if (slot >= tags_.size()) tags_.resize(slot + 1);
  tags_[slot] = {name.substr(0, kMaxTagName), headerOffset};
}

void NzrIndexFile::writeDirectory() {
  std::array<uint8_t, kPageSize> page{};
  page[file_header::kSignature] = kSignature;
  os::store_le16(&page[file_header::kTagCount], uint16_t(tags_.size()));
  os::store_le16(&page[file_header::kChangeCounter], counter_);
  os::store_le32(&page[file_header::kFreeHead], freeHead_);
  os::store_le32(&page[file_header::kEndOffset], endOffset_);
  for (size_t i = 0; i < tags_.size(); ++i) {
    uint8_t* entry = &page[file_header::kDirectory + i * file_header::kEntrySize];
    std::memcpy(entry + file_header::kEntryName, tags_[i].name.data(), std::min<size_t>(tags_[i].name.size(), kMaxTagName));
    os::store_le32(entry + file_header::kEntryHeader, tags_[i].headerOffset);
  }
  const bool elsewhere = stampPageZero(page, tags_.size(), true);
  if (!file_.writePage(0, page)) throw index::pageWriteError(file_, file_.name() + ": page 0");
  if (elsewhere) writeMarks();
  headerChanged_ = false;
}

void NzrIndexFile::setFreeHead(uint32_t head) {
  if (head != freeHead_) headerChanged_ = true;
  freeHead_ = head;
}

void NzrIndexFile::setEndOffset(uint32_t offset) {
  if (offset != endOffset_) headerChanged_ = true;
  endOffset_ = offset;
}

bool NzrIndexFile::refreshAfterLock() {
  std::array<uint8_t, kPageSize> page{};
  if (!file_.readPage(0, page)) throw IndexError(kIndexHeaderReadError, file_.name());
  const uint16_t counter = os::load_le16(&page[file_header::kChangeCounter]);
  const uint32_t head = os::load_le32(&page[file_header::kFreeHead]);
  // Marks change without the counter (they move no key).
  loadMarks(page, std::min<size_t>(os::load_le16(&page[file_header::kTagCount]), file_header::kMaxTags));
  freeHead_ = plausiblePage(head) ? head : kNoPage;
  headerChanged_ = false;
  const uint32_t end = os::load_le32(&page[file_header::kEndOffset]);
  if (plausiblePage(end)) checkEndOffset(end);
  if (counter == counter_) {
    if (plausiblePage(end)) endOffset_ = std::max(end, endOffset_);
    return false;
  }
  counter_ = counter;
  // Pages another process appended lie below the file's length even where
  // its header says less.
  const uint64_t length = file_.length();
  endOffset_ = uint32_t(std::max<uint64_t>(kPageSize, length - length % kPageSize));
  return true;
}

void NzrIndexFile::writeHeaderBlock() {
  std::array<uint8_t, kPageSize> page{};
  if (!file_.readPage(0, page)) throw IndexError(kIndexHeaderReadError, file_.name());
  os::store_le16(&page[file_header::kChangeCounter], counter_);
  os::store_le32(&page[file_header::kFreeHead], freeHead_);
  os::store_le32(&page[file_header::kEndOffset], endOffset_);
  const bool elsewhere =
      stampPageZero(page, std::min<size_t>(os::load_le16(&page[file_header::kTagCount]), file_header::kMaxTags), false);
  if (!file_.writePage(0, page)) throw index::pageWriteError(file_, file_.name() + ": header block");
  if (elsewhere) writeMarks();
  headerChanged_ = false;
}

void NzrIndexFile::noteChange() {
  ++counter_;
  writeHeaderBlock();
}

void NzrIndexFile::writeHeaderIfChanged() {
  if (headerChanged_) writeHeaderBlock();
}

}  // namespace mxe::nzr
