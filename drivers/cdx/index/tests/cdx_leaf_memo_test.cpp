// A tag keeps the leaves it decoded while their pages stay as they were: a
// seek that comes back to such a leaf searches the keys decoded then. Here
// the pages change under it, in this process and through another open of
// the file, and every seek must see the keys as they are now.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "cdx/index/cdx_bag.h"
#include "cdx/index/cdx_tag.h"
#include "core/index/resident_page_file.h"

namespace mxe::cdx {
namespace {

std::span<const uint8_t> bytes(const std::string& s) {
  return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

std::string name(size_t i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "K%04zu", i);
  return buf;
}

// One open of the index file, as a table's bag holds it: its handle, the
// pages the file keeps in memory, the file and its tag.
struct OpenIndex {
  os::File handle;
  std::unique_ptr<index::ResidentPageFile> pages;
  std::unique_ptr<CdxIndexFile> file;
  std::unique_ptr<CdxTag> tag;

  OpenIndex(const std::filesystem::path& path, bool holdWrites, os::Disposition disposition) {
    handle = os::File::open(path, os::Access::ReadWrite, os::Share::DenyNone, disposition);
    pages = std::make_unique<index::ResidentPageFile>(handle, kPageSize, holdWrites);
    file = std::make_unique<CdxIndexFile>(*pages);
  }
  ~OpenIndex() {
    tag.reset();
    file.reset();
    pages.reset();
    handle.close();
  }
  // The record a seek of `key` stands on, 0 when it finds none.
  uint32_t seek(const std::string& key) {
    return tag->seek(bytes(key), false) == SeekResult::Found ? tag->currentRecord() : 0;
  }
  // What the bag does at its next index lock when the file's change counter moved.
  void followOtherWriter() {
    if (!file->refreshAfterLock()) return;
    pages->dropResident();
    tag->flush(true);
    tag->unposition();
    tag->reloadRoot();
  }
};

struct CdxLeafMemo : ::testing::Test {
  std::filesystem::path path =
      os::temporaryFolder() / ("leaf_memo_" + std::to_string(::getpid()) + ".idx");
  ~CdxLeafMemo() override { std::filesystem::remove(path); }

  // A single-tag file holding K0001..K0600 (records 1..600), several leaves.
  std::unique_ptr<OpenIndex> create(bool holdWrites) {
    auto index = std::make_unique<OpenIndex>(path, holdWrites, os::Disposition::CreateOrTruncate);
    createSingleTagFile(*index->file, TagDefinition{.keyLength = 10, .keyText = "K", .forText = {}, .maxRecord = 600});
    index->tag = std::make_unique<CdxTag>(*index->file, 0, ' ');
    for (size_t i = 1; i <= 600; ++i) EXPECT_TRUE(index->tag->addKey(bytes(name(i)), uint32_t(i)));
    EXPECT_TRUE(index->tag->flush(false));
    EXPECT_TRUE(index->pages->flush());
    return index;
  }
};

TEST_F(CdxLeafMemo, SeeksAfterThisProcessChangedTheLeafFindItsKeysAsTheyAreNow) {
  for (const bool holdWrites : {false, true}) {
    auto index = create(holdWrites);
    for (int round = 0; round < 3; ++round) EXPECT_EQ(index->seek("K0300"), 300u);
    // A lower record of an equal key goes in before it, in the same leaf.
    ASSERT_TRUE(index->tag->addKey(bytes("K0300"), 7));
    EXPECT_EQ(index->seek("K0300"), 7u) << "held " << holdWrites;
    ASSERT_TRUE(index->tag->flush(false));  // the page goes to the file, and the tag keeps it
    EXPECT_EQ(index->seek("K0300"), 7u);
    ASSERT_TRUE(index->tag->deleteKey(bytes("K0300"), 7));
    EXPECT_EQ(index->seek("K0300"), 300u);
    ASSERT_TRUE(index->tag->deleteKey(bytes("K0301"), 301));
    EXPECT_EQ(index->seek("K0301"), 0u);
    EXPECT_EQ(index->tag->seek(bytes("K0301"), true), SeekResult::Following);
    EXPECT_EQ(index->tag->currentRecord(), 302u);
    // Enough new keys to split leaves: every key is still found where it belongs.
    for (size_t i = 1; i <= 200; ++i) ASSERT_TRUE(index->tag->addKey(bytes(name(300) + "A" + std::to_string(i)), 1000 + uint32_t(i)));
    ASSERT_TRUE(index->tag->flush(true));
    for (size_t i = 1; i <= 600; i += 7) EXPECT_EQ(index->seek(name(i)), i == 301 ? 0u : uint32_t(i)) << i;
    EXPECT_EQ(index->seek("K0300A150"), 1150u);
  }
}

// Many leaves met in a scattered order: the memo grows its table, and leaves
// that meet in one slot take it from each other; every seek still finds its key.
TEST_F(CdxLeafMemo, ScatteredSeeksOverManyLeavesFindEveryKey) {
  auto index = create(false);
  for (size_t i = 601; i <= 9000; ++i) ASSERT_TRUE(index->tag->addKey(bytes(name(i)), uint32_t(i)));
  ASSERT_TRUE(index->tag->flush(false));
  for (int round = 0; round < 3; ++round)
    for (size_t k = 0; k < 9000; ++k) {
      const size_t i = 1 + (k * 4591 + size_t(round) * 17) % 9000;
      ASSERT_EQ(index->seek(name(i)), uint32_t(i)) << "round " << round;
    }
  EXPECT_EQ(index->tag->seek(bytes("K9001"), true), SeekResult::NotFound);
}

TEST_F(CdxLeafMemo, SeeksAfterAnotherOpenChangedTheFileFindItsKeysAsTheyAreNow) {
  auto reader = create(false);
  OpenIndex writer(path, false, os::Disposition::OpenExisting);
  writer.tag = std::make_unique<CdxTag>(*writer.file, 0, ' ');
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(reader->seek("K0300"), 300u);
    EXPECT_EQ(reader->seek("K0450"), 450u);
  }
  ASSERT_FALSE(writer.file->refreshAfterLock());
  ASSERT_TRUE(writer.tag->addKey(bytes("K0300"), 9));
  ASSERT_TRUE(writer.tag->deleteKey(bytes("K0450"), 450));
  ASSERT_TRUE(writer.tag->addKey(bytes("K0450"), 4500));
  ASSERT_TRUE(writer.tag->flush(false));
  writer.file->noteChange();

  reader->followOtherWriter();
  EXPECT_EQ(reader->seek("K0300"), 9u);
  EXPECT_EQ(reader->seek("K0450"), 4500u);
  EXPECT_EQ(reader->seek("K0449"), 449u);
}

}  // namespace
}  // namespace mxe::cdx
