#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <filesystem>
#include <unistd.h>

#include "cdx/index/cdx_bag.h"
#include "cdx/index/cdx_index_lock.h"
#include "cdx/index/cdx_node_codec.h"
#include "cdx/index/cdx_tag.h"
#include "cdx/index/cdx_unreferenced_pages.h"
#include "core/index/index_error.h"
#include "os/endian.h"
#include "os/byte_range_lock.h"
#include "tree_check.h"

namespace mxe::cdx {
namespace {

TagDefinition tagOf(uint16_t keyLength, const char* keyText) {
  TagDefinition t;
  t.keyLength = keyLength;
  t.keyText = keyText;
  return t;
}

// Takes the tag `name` out as the driver does: the directory's link page
// written, the directory read anew. False when the directory has no such tag.
bool removeTag(index::MemoryPageFile& memory, CdxIndexFile& file, std::unique_ptr<CdxBag>& bag,
               const std::string& name) {
  if (!bag->findTag(name)) return false;
  const CdxBag::LinkPage link = bag->directoryLink(bag->entriesWith(name, std::nullopt));
  if (!memory.writePage(link.offset, link.bytes)) return false;
  bag = std::make_unique<CdxBag>(file);
  return true;
}

int32_t errorOf(auto&& body) {
  try {
    body();
  } catch (const index::IndexError& e) {
    return e.number();
  }
  return 0;
}

TEST(CdxBag, TagsAreListedInCreationOrderAndNamesAreUnique) {
  index::MemoryPageFile memory("t.cdx");
  CdxIndexFile file(memory);
  CdxBag::createCompound(file);
  CdxBag bag(file);
  EXPECT_TRUE(bag.empty());
  uint32_t b = bag.addTag("bname", tagOf(10, "NAME"));
  uint32_t a = bag.addTag("A", tagOf(8, "AMOUNT"));
  EXPECT_EQ(b, 1536u);
  EXPECT_EQ(a, 3072u);
  EXPECT_EQ(errorOf([&] { bag.addTag("BNAME", tagOf(4, "X")); }), 4750) << "a name in use, whatever its case";
  EXPECT_EQ(errorOf([&] { bag.addTag("  ", tagOf(4, "X")); }), 8100);
  TagDefinition tooLong = tagOf(4, "X");
  tooLong.forText.assign(300, 'F');
  EXPECT_EQ(errorOf([&] { bag.addTag("C", tooLong); }), 6500);
  ASSERT_TRUE(bag.flush(true));
  EXPECT_EQ(memory.length(), 4608u) << "refused tags wrote nothing";

  CdxIndexFile reopened(memory);
  EXPECT_TRUE(isCompoundFile(reopened));
  CdxBag again(reopened);
  auto tags = again.tags();
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0].name, "BNAME");
  EXPECT_EQ(tags[1].name, "A");
  EXPECT_EQ(again.findTag("a"), a);

  // Removing one tag leaves the file in use; removing the last empties it.
  auto after = std::make_unique<CdxBag>(reopened);
  EXPECT_TRUE(removeTag(memory, reopened, after, "bname"));
  EXPECT_FALSE(removeTag(memory, reopened, after, "bname"));
  EXPECT_FALSE(after->empty()) << "tag A is still in the file, open or not";
  EXPECT_TRUE(removeTag(memory, reopened, after, "A"));
  EXPECT_TRUE(after->empty());
}

TEST(CdxBag, ManyTagsGrowTheDirectoryTree) {
  index::MemoryPageFile memory("t.cdx");
  CdxIndexFile file(memory);
  CdxBag::createCompound(file);
  auto bag = std::make_unique<CdxBag>(file);
  for (int i = 0; i < 120; ++i) bag->addTag("T" + std::to_string(i), tagOf(6, "K"));
  ASSERT_TRUE(bag->flush(true));
  auto entries = testing::checkTree(memory, 1024, 10, ' ', file.freeHead());
  EXPECT_EQ(entries.size(), 120u);
  EXPECT_EQ(bag->tags().size(), 120u);
  for (int i = 0; i < 120; i += 2) EXPECT_TRUE(removeTag(memory, file, bag, "T" + std::to_string(i)));
  EXPECT_EQ(testing::checkTree(memory, bag->directory().root(), 10, ' ', file.freeHead()).size(), 60u);
  EXPECT_EQ(bag->tags().size(), 60u);
}

// Every change of the directory is named by one write (the link): the page
// of its one leaf where that takes every entry, else its header with the
// root of a new tree written where nothing of the directory lies. Before
// that write the directory reads as it was. Names go in before, between
// and after the ones there until the directory has more than one leaf, and
// out again until one leaf takes them.
TEST(CdxBag, EveryDirectoryChangeIsNamedByOneWrite) {
  index::MemoryPageFile memory("t.cdx");
  CdxIndexFile file(memory);
  CdxBag::createCompound(file);
  auto bag = std::make_unique<CdxBag>(file);
  std::vector<std::string> names;
  int leafLinks = 0, headerLinks = 0;
  auto change = [&](const std::string& name, std::optional<uint32_t> header) {
    SCOPED_TRACE(name);
    const uint32_t root = bag->directory().root();
    const size_t before = bag->tags().size();
    const CdxBag::LinkPage link = bag->directoryLink(bag->entriesWith(name, header));
    // Until the link is written the directory is as it was.
    EXPECT_EQ(CdxBag(file).tags().size(), before);
    if (link.offset == 0) {
      ++headerLinks;
      EXPECT_NE(os::load_le32(link.bytes.data()), root) << "a new tree at the directory's own root";
    } else {
      ++leafLinks;
      EXPECT_EQ(link.offset, root);
      EXPECT_TRUE(decodeNode(link.bytes, kDirectoryKeyLength, ' ', "t.cdx").isRoot());
    }
    ASSERT_TRUE(memory.writePage(link.offset, link.bytes));
    bag = std::make_unique<CdxBag>(file);
    if (header) names.push_back(name);
    else std::erase(names, name);
    std::vector<std::string> listed, wanted = names;
    for (const TagEntry& t : bag->tags()) listed.push_back(t.name);
    std::sort(listed.begin(), listed.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(listed, wanted);
    testing::checkTree(memory, bag->directory().root(), 10, ' ', file.freeHead());
  };
  // Names that share little, so that a leaf takes about forty.
  auto nameOf = [](int i) {
    std::string name;
    for (unsigned x = unsigned(i) * 2654435761u; name.size() < 10; x = x * 1103515245u + 12345u)
      name += char('A' + (x >> 16) % 26);
    return name;
  };
  for (int i = 0; i < 90; ++i) change(nameOf((i * 37) % 90), uint32_t(1536 + i * 1024));
  for (int i = 0; i < 90; ++i) change(nameOf((i * 53) % 90), std::nullopt);
  EXPECT_TRUE(bag->empty());
  EXPECT_GT(leafLinks, 20);
  EXPECT_GT(headerLinks, 20);
}

TEST(CdxBag, TruncatedOrDamagedFilesAreRefused) {
  index::MemoryPageFile memory("t.cdx");
  {
    CdxIndexFile file(memory);
    CdxBag::createCompound(file);
    CdxBag bag(file);
    bag.addTag("NAME", tagOf(10, "NAME"));
    ASSERT_TRUE(bag.flush(true));
  }
  auto good = memory.bytes();
  struct Case {
    const char* what;
    size_t length;   // 0: keep
    size_t offset;   // byte changed when length is 0
    uint8_t value;
    int32_t error;
  } cases[] = {
      {"length not whole blocks", 1000, 0, 0, 800},
      {"directory cut off", 512, 0, 0, 2200},
      {"first block a tag of a compound file", 0, 14, 0x60, 800},
      {"first block a single tag", 0, 14, 0x20, 800},
      {"not a compact index", 0, 14, 0x80, 800},
      {"directory root outside the file", 0, 1, 0x40, 800},
      {"directory leaf damaged", 0, 1024 + 23, 9, 800},
      {"tag key length beyond 240", 0, 1536 + 12, 250, 800},
  };
  for (const auto& c : cases) {
    memory.bytes() = good;
    if (c.length)
      memory.setLength(c.length);
    else
      memory.bytes()[c.offset] = c.value;
    int32_t error = errorOf([&] {
      CdxIndexFile file(memory);
      CdxBag bag(file);
      for (const auto& t : bag.tags()) CdxTag(file, t.headerOffset, ' ').goTop();
    });
    EXPECT_EQ(error, c.error) << c.what;
  }
}

}  // namespace
}  // namespace mxe::cdx

namespace mxe::cdx {
namespace {

TEST(CdxChangeCounter, AnotherWritersChangeIsNoticedOnce) {
  index::MemoryPageFile memory("shared.cdx");
  CdxIndexFile first(memory);
  CdxBag::createCompound(first);
  CdxBag bag(first);
  uint32_t header = bag.addTag("NAME", tagOf(6, "NAME"));
  ASSERT_TRUE(bag.flush(true));

  CdxIndexFile second(memory);  // another process with the same file open
  CdxTag theirs(second, header, ' ');
  EXPECT_EQ(theirs.goTop(), 0u);
  EXPECT_FALSE(second.refreshAfterLock());

  CdxTag mine(first, header, ' ');
  ASSERT_TRUE(first.refreshAfterLock() == false);
  ASSERT_TRUE(mine.addKey(std::span(reinterpret_cast<const uint8_t*>("SMITH "), 6), 7));
  ASSERT_TRUE(mine.flush(false));
  first.noteChange();
  EXPECT_EQ(std::vector<uint8_t>(memory.bytes().begin() + 8, memory.bytes().begin() + 12),
            (std::vector<uint8_t>{0, 0, 0, 1}));

  second.pushFree(1536 * 9);  // a chain that no longer holds after the other's change
  EXPECT_TRUE(second.refreshAfterLock());
  EXPECT_EQ(second.freeHead(), 0u);
  EXPECT_EQ(second.endOfFile(), memory.length());
  theirs.flush(true);
  EXPECT_EQ(theirs.goTop(), 7u);
  EXPECT_FALSE(second.refreshAfterLock()) << "the same change counts once";
}

}  // namespace
}  // namespace mxe::cdx

namespace mxe::cdx {
namespace {

TEST(CdxBag, NodesReleasedByOneTagAreSafelyTakenByAnother) {
  index::MemoryPageFile memory("t.cdx");
  CdxIndexFile file(memory);
  CdxBag::createCompound(file);
  CdxBag bag(file);
  CdxTag a(file, bag.addTag("A", tagOf(12, "A")), ' ');
  CdxTag b(file, bag.addTag("B", tagOf(12, "B")), ' ');
  auto key = [](int i) {
    std::string k = "KEY" + std::to_string(i * 7919 % 5000);
    k.resize(12, ' ');
    return k;
  };
  auto span = [](const std::string& s) { return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(a.addKey(span(key(i)), uint32_t(i + 1)));
  ASSERT_TRUE(a.flush(false));  // A keeps its pages cached
  for (int i = 0; i < 1900; ++i) ASSERT_TRUE(a.deleteKey(span(key(i)), uint32_t(i + 1)));
  ASSERT_NE(file.freeHead(), 0u);
  uint64_t end = file.endOfFile();
  for (int i = 0; i < 1500; ++i) ASSERT_TRUE(b.addKey(span(key(i)), uint32_t(i + 1)));
  EXPECT_EQ(file.endOfFile(), end) << "B took released nodes before growing the file";
  ASSERT_TRUE(b.flush(true));
  ASSERT_TRUE(a.flush(true));  // A's stale copies must not overwrite B's nodes
  EXPECT_EQ(testing::checkTree(memory, a.root(), 12, ' ', file.freeHead()).size(), 100u);
  EXPECT_EQ(testing::checkTree(memory, b.root(), 12, ' ', file.freeHead()).size(), 1500u);
}

}  // namespace
}  // namespace mxe::cdx

namespace mxe::cdx {
namespace {

TEST(CdxChangeCounter, LockByteExcludesTheOtherHandleAndChangesAreSeen) {
  auto path = os::temporaryFolder() / ("cdx_lock_" + std::to_string(::getpid()) + ".cdx");
  os::File one = os::File::open(path, os::Access::ReadWrite, os::Share::DenyNone, os::Disposition::CreateOrTruncate);
  os::File two = os::File::open(path, os::Access::ReadWrite, os::Share::DenyNone);
  index::OsPageFile pagesOne(one), pagesTwo(two);
  CdxIndexFile fileOne(pagesOne);
  CdxBag::createCompound(fileOne);
  CdxIndexFile fileTwo(pagesTwo);

  ASSERT_EQ(lockIndex(one, fileOne, true, 0), IndexLockResult::Held);
  EXPECT_TRUE(os::isRangeLockedByOther(two, kIndexLockOffset, 1));
  EXPECT_EQ(lockIndex(two, fileTwo, true, 0), IndexLockResult::TimedOut);
  unlockIndex(one, fileOne, true, true);
  EXPECT_FALSE(os::isRangeLockedByOther(two, kIndexLockOffset, 1));

  EXPECT_EQ(lockIndex(two, fileTwo, true, 0), IndexLockResult::Changed);
  unlockIndex(two, fileTwo, true, false);
  EXPECT_EQ(lockIndex(two, fileTwo, true, 0), IndexLockResult::Held) << "no change since";
  unlockIndex(two, fileTwo, true, false);

  // A table that is not shared takes no lock byte but still counts its changes.
  ASSERT_EQ(lockIndex(one, fileOne, false, 0), IndexLockResult::Held);
  EXPECT_FALSE(os::isRangeLockedByOther(two, kIndexLockOffset, 1));
  unlockIndex(one, fileOne, false, true);
  EXPECT_EQ(fileOne.counterSeen(), 2u);
  one.close();
  two.close();
  std::filesystem::remove(path);
}

// A file just opened takes its length from the open, found before its change
// counter: nodes another process appends after that are neither taken for
// blocks outside the file nor written over, whether they came before this
// process read the counter (which then shows no change) or after.
TEST(CdxChangeCounter, NodesAppendedSinceTheOpenFoundTheLengthAreNeverWrittenOver) {
  auto path = os::temporaryFolder() / ("cdx_length_" + std::to_string(::getpid()) + ".cdx");
  {
    os::File maker = os::File::open(path, os::Access::ReadWrite, os::Share::DenyNone, os::Disposition::CreateOrTruncate);
    index::OsPageFile pages(maker);
    CdxIndexFile file(pages);
    CdxBag::createCompound(file);
  }
  os::File other = os::File::open(path, os::Access::ReadWrite, os::Share::DenyNone);
  const std::array<uint8_t, kPageSize> node{};
  auto appendNode = [&] { other.writeAt(other.size(), node.data(), node.size()); };
  for (const bool beforeTheCounter : {true, false}) {
    SCOPED_TRACE(beforeTheCounter ? "appended before the counter was read" : "appended after");
    os::File mine = os::File::open(path, os::Access::ReadWrite, os::Share::DenyNone);
    const uint64_t opened = mine.lastStamp().value().size;
    if (beforeTheCounter) appendNode();
    index::OsPageFile pages(mine);
    CdxIndexFile file(pages);
    if (!beforeTheCounter) appendNode();
    EXPECT_TRUE(file.holdsBlock(opened)) << "the appended node";
    EXPECT_FALSE(file.refreshAfterLock()) << "no change the counter shows";
    EXPECT_EQ(file.endOfFile(), opened + kPageSize) << "where this process appends its next node";
  }
  other.close();
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace mxe::cdx

namespace mxe::cdx {
namespace {

// The pages a deleted tag held, and only they, are the file's unreferenced
// pages; a tree that does not hold together gives none.
TEST(CdxUnreferencedPages, AreThePagesOfTheTagsNothingNamesAnyMore) {
  index::MemoryPageFile memory("t.cdx");
  CdxIndexFile file(memory);
  CdxBag::createCompound(file);
  auto bag = std::make_unique<CdxBag>(file);
  auto fillTag = [&](const std::string& name) {
    CdxTag tag(file, bag->addTag(name, tagOf(20, "K")), ' ');
    for (int i = 0; i < 3000; ++i) {
      std::string key = name + std::to_string(i * 7919 % 3000);
      key.resize(20, ' ');
      ASSERT_TRUE(tag.addKey(std::span(reinterpret_cast<const uint8_t*>(key.data()), key.size()), uint32_t(i + 1)));
    }
    ASSERT_TRUE(tag.flush(true));
    ASSERT_TRUE(bag->flush(true));
  };
  fillTag("A");
  const uint32_t from = uint32_t(file.endOfFile());
  fillTag("B");
  const uint32_t to = uint32_t(file.endOfFile());
  fillTag("C");
  auto none = unreferencedPages(file, *bag);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  ASSERT_TRUE(removeTag(memory, file, bag, "B"));
  const auto pages = unreferencedPages(file, *bag);
  ASSERT_TRUE(pages);
  std::vector<uint32_t> held;
  for (uint32_t page = from; page < to; page += kPageSize) held.push_back(page);
  EXPECT_EQ(*pages, held);
  // C's header names A's tree: two references to one page, and no page is taken.
  const uint32_t a = *bag->findTag("A"), c = *bag->findTag("C");
  std::vector<uint8_t> header(kPageSize), other(kPageSize);
  ASSERT_TRUE(memory.readPage(a, other));
  ASSERT_TRUE(memory.readPage(c, header));
  std::copy_n(other.begin() + tag_header::kRoot, 4, header.begin() + tag_header::kRoot);
  ASSERT_TRUE(memory.writePage(c, header));
  EXPECT_FALSE(unreferencedPages(file, *bag));
}

}  // namespace
}  // namespace mxe::cdx
