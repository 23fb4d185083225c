#include "cdx/index/cdx_unreferenced_pages.h"

#include <array>

#include "core/index/index_error.h"
#include "os/endian.h"

namespace mxe::cdx {

namespace {

// The pages of a file, each marked once it is known to be referenced.
class PageCensus {
 public:
  PageCensus(CdxIndexFile& file) : file_(file), end_(file.endOfFile()), used_(size_t(end_ / kPageSize), false) {}

  // Marks the page at `offset`; false when it is no page of the file or was
  // marked already (two references to one page).
  bool mark(uint64_t offset) {
    if (offset % kPageSize != 0 || offset + kPageSize > end_ || used_[size_t(offset / kPageSize)]) return false;
    used_[size_t(offset / kPageSize)] = true;
    return true;
  }

  const std::array<uint8_t, kPageSize>& read(uint32_t offset) {
    if (!file_.pages().readPage(offset, page_))
      throw index::IndexError(index::kIndexPageReadError, file_.name() + ": page at " + std::to_string(offset));
    return page_;
  }

  // Marks every node of the tree at `root` whose keys are `keyLength` bytes.
  bool markTree(uint32_t root, size_t keyLength) {
    if (!mark(root)) return false;
    std::vector<uint32_t> level{root};
    const size_t entry = keyLength + 8, capacity = (kPageSize - interior::kEntries) / entry;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
      std::vector<uint32_t> below;
      for (const uint32_t offset : level) {
        const auto& page = read(offset);
        if (nodeAttributes(page) & node::kLeafBit) return depth == 0;  // a leaf among interior nodes
        const size_t count = os::load_le16(&page[node::kKeyCount]);
        if (count == 0 || count > capacity) return false;
        for (size_t i = 0; i < count; ++i)
          below.push_back(os::load_be32(&page[interior::kEntries + i * entry + keyLength + 4]));
      }
      // One level of a tree lies at one depth: its first node says which.
      for (const uint32_t offset : below)
        if (!mark(offset)) return false;
      if (nodeAttributes(read(below.front())) & node::kLeafBit) return true;
      level = std::move(below);
    }
    return false;
  }

  std::vector<uint32_t> unmarked() const {
    std::vector<uint32_t> pages;
    for (size_t i = 0; i < used_.size(); ++i)
      if (!used_[i]) pages.push_back(uint32_t(i * kPageSize));
    return pages;
  }

 private:
  CdxIndexFile& file_;
  uint64_t end_;
  std::vector<bool> used_;
  std::array<uint8_t, kPageSize> page_{};
};

}  // namespace

namespace {

// Whether the header block `page` names a chain of released nodes, as other
// programs keep one in the file: the nodes on it are theirs to hand out.
bool namesFreeList(const std::array<uint8_t, kPageSize>& page) {
  const uint32_t head = os::load_le32(&page[tag_header::kFreeList]);
  return head != 0 && head != 0xFFFFFFFF;
}

}  // namespace

std::optional<std::vector<uint32_t>> unreferencedPages(CdxIndexFile& file, CdxBag& directory,
                                                       std::optional<uint32_t> renewed) {
  PageCensus census(file);
  if (!census.mark(0) || !census.mark(kPageSize) || namesFreeList(census.read(0)) ||
      !census.markTree(directory.directory().root(), kDirectoryKeyLength))
    return std::nullopt;
  for (const CdxBag::Entry& entry : directory.entries()) {
    const uint32_t header = entry.headerOffset;
    if (!census.mark(header) || !census.mark(uint64_t(header) + kPageSize)) return std::nullopt;
    const auto& page = census.read(header);
    if (namesFreeList(page)) return std::nullopt;
    if (header == renewed) continue;
    const uint32_t root = os::load_le32(&page[tag_header::kRoot]);
    const size_t keyLength = os::load_le16(&page[tag_header::kKeyLength]);
    if (keyLength == 0 || keyLength > kMaxKeyLength || !census.markTree(root, keyLength)) return std::nullopt;
  }
  for (const uint32_t released : file.freeChain())
    if (!census.mark(released)) return std::nullopt;
  return census.unmarked();
}

}  // namespace mxe::cdx
