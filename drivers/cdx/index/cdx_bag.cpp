/*
 * Manages a compound index file's tag directory. The directory is a compact tag at offset 0 whose
 * keys are upper-cased, space-padded tag names and whose record numbers are each tag's header
 * offset. New tags are appended at the end of file as a header block, a pool block and an empty
 * root leaf, and are then named in the directory. CdxBag reads the directory through a CdxTag for
 * listing and lookup, builds replacement directory pages through entriesWith and directoryLink,
 * and restart wipes the file back to an empty directory.
 */
#include "cdx/index/cdx_bag.h"

#include <algorithm>
#include <array>

#include "cdx/index/cdx_tag_build.h"
#include "core/index/index_error.h"
#include "os/endian.h"
#include "os/code_page.h"

namespace mxe::cdx {

using index::IndexError;

namespace {
constexpr int32_t kTagNameRequired = 8100;  // "Tag name required"

void writeBlock(CdxIndexFile& file, uint64_t offset, std::span<const uint8_t> block) {
  // A failed page write throws, so callers never continue after a partly written tag.
  if (!file.pages().writePage(offset, block))
    throw index::pageWriteError(file.pages(), file.name() + ": block at " + std::to_string(offset));
}

std::array<uint8_t, kPageSize> emptyRootLeaf(size_t keyLength, LeafLayout layout) {
  // The node is marked both root and leaf and has no keys. It is encoded with a space fill byte.
  CdxNode leaf;
  leaf.attributes = node::kRootBit | node::kLeafBit;
  leaf.keyLength = keyLength;
  leaf.layout = layout;
  std::array<uint8_t, kPageSize> page{};
  encodeNode(leaf, page, ' ');
  return page;
}
}  // namespace

std::string directoryKey(std::string_view name) {
  // Names longer than kDirectoryKeyLength are cut. Shorter ones are padded with spaces, so "ab"
  // becomes "AB" followed by spaces.
  std::string key = os::toUpper(name.substr(0, std::min<size_t>(name.size(), kDirectoryKeyLength)));
  key.resize(kDirectoryKeyLength, ' ');
  return key;
}

namespace {

// Images of the file's first two blocks about to be written anew keep what
// the file holds there already: the change counter, what other programs
// keep in the first block, and the marks of writes under way (a rebuild
// leaves them to its caller).
void keepFileHead(CdxIndexFile& file, std::span<uint8_t, kPageSize> first, std::span<uint8_t, kPageSize> second) {
  std::array<uint8_t, kPageSize> old{};
  // The old first block is read only when the file holds at least one full page. Otherwise the
  // stamps get an empty span.
  const bool read = file.pages().length() >= kPageSize && file.pages().readPage(0, old);
  if (read) storeChangeCounter(first, loadChangeCounter(old));
  file.stampFirstBlock(first, read ? std::span<const uint8_t>(old) : std::span<const uint8_t>());
  file.stampSecondBlock(second);
}

}  // namespace

void writeNewTag(CdxIndexFile& file, uint32_t headerOffset, const TagDefinition& tag, bool compound,
                 uint32_t rootOffset) {
  TagHeader header;
  // With no root given, the leaf follows the header block H and the pool at H + kPageSize, at H +
  // 2 * kPageSize.
  header.root = rootOffset ? rootOffset : headerOffset + 2 * kPageSize;
  header.keyLength = tag.keyLength;
  header.options = uint8_t(tag_option::kCompact | (compound ? tag_option::kCompoundTag : 0) |
                           (tag.unique ? tag_option::kUnique : 0) | tag.customOptions);
  header.descending = tag.descending;
  header.forKeyCount = tag.forKeyCount;
  header.keyText = tag.keyText;
  header.forText = tag.forText;
  std::array<uint8_t, kPageSize> block{}, pool{};
  encodeTagHeader(header, block, pool);  // refuses what does not fit before anything is written
  // Only a tag whose header sits at offset 0 (a single-tag file) keeps the file's existing head.
  if (headerOffset == 0) keepFileHead(file, block, pool);
  auto leaf = emptyRootLeaf(tag.keyLength, buildLayout(tag.keyLength, tag.maxRecord));
  writeBlock(file, headerOffset, block);
  writeBlock(file, headerOffset + kPageSize, pool);
  writeBlock(file, header.root, leaf);
  // The end of file only grows here; it never shrinks.
  file.setEndOfFile(std::max<uint64_t>(file.endOfFile(), header.root + kPageSize));
}

void createSingleTagFile(CdxIndexFile& file, const TagDefinition& tag) { writeNewTag(file, 0, tag, false); }

bool isCompoundFile(CdxIndexFile& file) {
  std::array<uint8_t, kPageSize> block{};
  if (!file.pages().readPage(0, block))
    throw IndexError(index::kIndexPageReadError, file.name() + ": first block cannot be read");
  uint8_t options = block[tag_header::kOptions];
  if (!(options & tag_option::kCompact)) throw IndexError(index::kIndexFormatError, file.name() + ": not a compact index");
  // Any options byte at or above kCompoundTag counts as compound. A block whose kCompact bit is
  // clear throws a format error.
  return options >= tag_option::kCompoundTag;
}

void CdxBag::createCompound(CdxIndexFile& file) {
  TagHeader header;
  header.root = 2 * kPageSize;
  header.keyLength = kDirectoryKeyLength;
  header.options = 0xE0;
  std::array<uint8_t, kPageSize> block{}, pool{};
  encodeTagHeader(header, block, pool);
  // The head is kept before the blocks are written, so the change counter survives a re-creation.
  keepFileHead(file, block, pool);
  writeBlock(file, 0, block);
  writeBlock(file, kPageSize, pool);
  writeBlock(file, header.root, emptyRootLeaf(kDirectoryKeyLength, directoryLayout()));
  // The end of file reaches at least kFirstTagOffset, where addTag places the first real tag.
  file.setEndOfFile(std::max<uint64_t>(file.endOfFile(), kFirstTagOffset));
}

void CdxBag::restart() {
  // The old directory tag is dropped before truncation, so nothing reads pages that are about to
  // be rewritten.
  directory_.reset();
  // The free chain is emptied, so no page freed earlier is handed out past the new end.
  file_.restoreFreeChain({});
  file_.pages().setLength(kFirstTagOffset);
  file_.setEndOfFile(kFirstTagOffset);
  createCompound(file_);
  directory_ = std::make_unique<CdxTag>(file_, 0, ' ');
}

CdxBag::CdxBag(CdxIndexFile& file) : file_(file) {
  directory_ = std::make_unique<CdxTag>(file, 0, ' ');
  // The constructor throws unless the tag at offset 0 is a directory with key length
  // kDirectoryKeyLength.
  if (!directory_->header().isDirectory() || directory_->keyLength() != kDirectoryKeyLength)
    throw IndexError(index::kIndexFormatError, file.name() + ": no tag directory at offset 0");
}

std::vector<TagEntry> CdxBag::tags() {
  std::vector<TagEntry> out;
  for (uint32_t r = directory_->goTop(); r != 0; r = directory_->skip(1)) {
    auto key = directory_->currentKey();
    std::string name(key.begin(), key.end());
    // Trailing pad spaces are trimmed. An all-space key gives npos + 1 = 0, so the whole name is
    // erased.
    name.erase(name.find_last_not_of(' ') + 1);
    out.push_back({name, r});
  }
  // The list is ordered by header offset, which is file order, rather than by name.
  std::stable_sort(out.begin(), out.end(),
                   [](const TagEntry& a, const TagEntry& b) { return a.headerOffset < b.headerOffset; });
  return out;
}

std::optional<uint32_t> CdxBag::findTag(std::string_view name) {
  std::string key = directoryKey(name);
  auto bytes = std::span(reinterpret_cast<const uint8_t*>(key.data()), key.size());
  // The lookup uses the same upper-cased, padded key as addTag, so names match regardless of case.
  if (directory_->seek(bytes, false) != SeekResult::Found) return std::nullopt;
  return directory_->currentRecord();
}

uint32_t CdxBag::addTag(std::string_view name, const TagDefinition& tag) {
  std::string key = directoryKey(name);
  // A name that is empty or made only of spaces throws kTagNameRequired.
  if (key.find_first_not_of(' ') == std::string::npos) throw IndexError(kTagNameRequired, file_.name());
  if (findTag(name)) throw IndexError(index::kKeyInsertError, file_.name() + ": tag name in use: " + std::string(name));
  uint64_t offset = file_.endOfFile();
  // A tag needs three pages below the 32-bit offset limit.
  if (offset + 3 * kPageSize > 0xFFFFFFFFull) throw IndexError(index::kKeyInsertError, file_.name() + ": file full");
  // The tag's blocks are written before its name goes into the directory, so a failed write leaves
  // no directory entry pointing at missing blocks.
  writeNewTag(file_, uint32_t(offset), tag, true);
  directory_->addKey(std::span(reinterpret_cast<const uint8_t*>(key.data()), key.size()), uint32_t(offset));
  return uint32_t(offset);
}

std::vector<CdxBag::Entry> CdxBag::entries() {
  std::vector<Entry> out;
  for (uint32_t r = directory_->goTop(); r != 0; r = directory_->skip(1)) {
    const auto key = directory_->currentKey();
    // Keys are kept padded, as they sit in the directory.
    out.push_back({std::string(key.begin(), key.end()), r});
  }
  return out;
}

std::vector<CdxBag::Entry> CdxBag::entriesWith(std::string_view name, std::optional<uint32_t> headerOffset) {
  const std::string key = directoryKey(name);
  std::vector<Entry> out = entries();
  // Any entry with the same key is removed first. A given headerOffset then adds it back with its
  // new offset, while nullopt leaves the tag removed.
  std::erase_if(out, [&](const Entry& e) { return e.key == key; });
  if (headerOffset) out.push_back({key, *headerOffset});
  return out;
}

CdxBag::LinkPage CdxBag::directoryLink(const std::vector<Entry>& wanted) {
  std::vector<Entry> sorted = wanted;
  // Directory keys must go in ascending order. The stable sort keeps the given order among equal
  // keys.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  uint32_t maxOffset = 0;
  // The largest header offset decides how wide the record-number field of the new layout must be.
  for (const Entry& e : sorted) maxOffset = std::max(maxOffset, e.headerOffset);
  auto keyBytes = [](const Entry& e) { return reinterpret_cast<const uint8_t*>(e.key.data()); };
  LinkPage link;
  link.offset = directory_->root();
  if (!file_.pages().readPage(link.offset, link.bytes))
    throw IndexError(index::kIndexPageReadError, file_.name() + ": tag directory at " + std::to_string(link.offset));
  const CdxNode root = decodeNode(link.bytes, kDirectoryKeyLength, ' ', file_.name(), link.offset);
  if (root.isLeaf()) {
    CdxNode leaf;
    leaf.attributes = node::kRootBit | node::kLeafBit;
    leaf.keyLength = kDirectoryKeyLength;
    leaf.layout = widenedFor(root.layout, maxOffset);
    for (const Entry& e : sorted) leaf.insert(leaf.count(), keyBytes(e), e.headerOffset);
    // When all entries fit one leaf, the result is the root page's new image at the root's own
    // offset. When encodeNode fails for lack of room, the code falls through to a full tree.
    if (encodeNode(leaf, link.bytes, ' ')) return link;
  }
  // More than one leaf takes: a whole new tree, named by the directory's header.
  TagBuilder builder(file_, file_.takePage(), kDirectoryKeyLength, ' ', maxOffset, false);
  for (const Entry& e : sorted) builder.add(keyBytes(e), e.headerOffset);
  const uint32_t newRoot = builder.finish();
  link.offset = 0;
  if (!file_.pages().readPage(0, link.bytes))
    throw IndexError(index::kIndexPageReadError, file_.name() + ": tag directory header");
  // In this case the returned page is block 0 with only its root field changed to point to the new
  // tree.
  os::store_le32(link.bytes.data() + tag_header::kRoot, newRoot);
  file_.stampFirstBlock(link.bytes);
  return link;
}

// The directory has no tags exactly when goTop finds no key.
bool CdxBag::empty() { return directory_->goTop() == 0; }

}  // namespace mxe::cdx
