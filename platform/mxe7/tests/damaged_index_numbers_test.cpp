// Index files whose numbers contradict the file or each other, through the
// engine's entry points: a tag directory entry whose name is not a clean
// name, a header end offset past the file's end, leaves whose key counts
// their other fields do not back. Each is reported when it is read; none
// crashes the engine, is read as an index of other keys, or makes the
// engine allocate or grow the file beyond what it holds.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "os/endian.h"

namespace mxe7_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Bytes the file system holds for the file (a sparse file's holes take none).
uint64_t allocatedBytes(const std::filesystem::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? uint64_t(st.st_blocks) * 512 : 0;
}

bool open(const std::filesystem::path& table, int16_t type, int16_t mode) {
  return zr_UseEx(table.c_str(), "T", mode, type, ZR_COMMIT_NORMAL) > 0;
}

// ---- NZR tag directory names ---------------------------------------------

class DamagedNzrDirectory : public NzrEngineTest {};

// A name field whose zero terminator is replaced by stray bytes (a control
// byte among them) is no tag name: the open reports it, and a tag creation
// into the file is refused with a report instead of taking a slot the
// name's order no longer matches (it crashed).
TEST_F(DamagedNzrDirectory, ANameWithStrayBytesIsReportedAtTheOpenAndACreationBesideItIsRefused) {
  const std::filesystem::path table = path("t.dbf"), index = path("t.nzr");
  createIdNameTable(table, ZR_TABLE_NZR, 40);
  Bytes bytes = readFile(index);
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(&bytes[14])), "ID");
  bytes[16] = 0xF6;  // the name "ID" runs on into F6 01
  bytes[17] = 0x01;
  writeFile(index, bytes);
  for (const int16_t mode : {ZR_OPEN_EXCLUSIVE, ZR_OPEN_SHARED}) {
    SCOPED_TRACE(mode == ZR_OPEN_SHARED ? "shared" : "exclusive");
    clearReports();
    ASSERT_TRUE(open(table, ZR_TABLE_NZR, mode));
    EXPECT_TRUE(reported(800)) << "the damaged directory entry was taken silently";
    clearReports();
    EXPECT_EQ(zr_IndexTag(nullptr, "NEWTAG", "NAME", 0, 0, nullptr), 0);
    EXPECT_FALSE(codes().empty()) << "a refused creation without a report";
    zr_CloseAll();
    EXPECT_EQ(readFile(index), bytes) << "the refused creation changed the file";
  }
}

// A clean name that upper-cases to other bytes than it holds (a foreign
// writer's lower-case letter beyond ASCII) is its order's name all the same:
// a tag created beside it leaves it where it was, and both read right (the
// creation took the lookup of the tag by its order's name for granted and
// crashed).
TEST_F(DamagedNzrDirectory, ANameThatUpperCasesOtherwiseStaysItsTagsThroughACreationBesideIt) {
  const std::filesystem::path table = path("t.dbf"), index = path("t.nzr");
  createIdNameTable(table, ZR_TABLE_NZR, 40);
  Bytes bytes = readFile(index);
  bytes[16] = 0xF6;  // "ID" becomes "IDö" (ANSI), whose order is "IDÖ"
  writeFile(index, bytes);
  ASSERT_TRUE(open(table, ZR_TABLE_NZR, ZR_OPEN_EXCLUSIVE));
  const std::vector<int32_t> byId = walkTag("ID\xD6");
  ASSERT_EQ(byId.size(), 40u);
  clearReports();
  ASSERT_GT(zr_IndexTag(nullptr, "NEWTAG", "NAME", 0, 0, nullptr), 0) << (codes().empty() ? 0 : codes()[0]);
  EXPECT_EQ(walkTag("ID\xD6"), byId);
  EXPECT_EQ(walkTag("NEWTAG"), walkTag("NAME"));
  zr_CloseAll();
  clearReports();
  ASSERT_TRUE(open(table, ZR_TABLE_NZR, ZR_OPEN_SHARED));
  EXPECT_TRUE(codes().empty());
  EXPECT_EQ(walkTag("id\xF6"), byId);
  EXPECT_EQ(walkTag("NEWTAG").size(), 40u);
}

// The names a creation stores are names the directory gives back: one with
// a control byte is refused (8100), one of blanks is no name, and trailing
// blanks are no part of a name.
TEST_F(DamagedNzrDirectory, ACreationStoresOnlyNamesTheDirectoryGivesBack) {
  const std::filesystem::path table = path("t.dbf");
  createIdNameTable(table, ZR_TABLE_NZR, 40);
  ASSERT_TRUE(open(table, ZR_TABLE_NZR, ZR_OPEN_EXCLUSIVE));
  clearReports();
  EXPECT_EQ(zr_IndexTag(nullptr, "BAD\x01", "NAME", 0, 0, nullptr), 0);
  EXPECT_TRUE(reported(8100));
  clearReports();
  EXPECT_EQ(zr_IndexTag(nullptr, "   ", "NAME", 0, 0, nullptr), 0);
  EXPECT_FALSE(codes().empty());
  ASSERT_GT(zr_IndexTag(nullptr, "PADDED  ", "NAME", 0, 0, nullptr), 0);
  zr_CloseAll();
  clearReports();
  ASSERT_TRUE(open(table, ZR_TABLE_NZR, ZR_OPEN_EXCLUSIVE));
  EXPECT_TRUE(codes().empty()) << codes().front();
  EXPECT_EQ(walkTag("PADDED"), walkTag("NAME"));
}

// A page 0 that lost what names the tags (all of it, its tag count, its
// signature byte) leaves a file whose tags nothing reaches: the open reports
// it (800), as a CDX file's open reports a first block so damaged, whether
// the file is the table's own or one opened beside it, instead of an open
// without tags and without a word. A file without tags as a creation makes
// it still opens quietly.
TEST_F(DamagedNzrDirectory, APageZeroThatLostItsTagsIsReported) {
  const std::filesystem::path table = path("t.dbf"), index = path("t.nzr"), second = path("second.nzr");
  createIdNameTable(table, ZR_TABLE_NZR, 40);
  ASSERT_TRUE(open(table, ZR_TABLE_NZR, ZR_OPEN_EXCLUSIVE));
  ASSERT_GT(zr_IndexTag(second.c_str(), "SECOND", "NAME", 0, 0, nullptr), 0);
  zr_CloseAll();
  const Bytes sound = readFile(index), soundSecond = readFile(second);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"page 0 zeroed", [](Bytes& b) { std::fill(b.begin(), b.begin() + 1024, uint8_t(0)); }},
      {"tag count 0", [](Bytes& b) { os::store_le16(&b[2], 0); }},
      {"signature byte 0", [](Bytes& b) { b[0] = 0; }},
  };
  for (const Case& c : cases) {
    for (const int16_t mode : {ZR_OPEN_EXCLUSIVE, ZR_OPEN_SHARED}) {
      SCOPED_TRACE(std::string(c.name) + (mode == ZR_OPEN_SHARED ? ", shared" : ", exclusive"));
      Bytes damaged = sound, damagedSecond = soundSecond;
      c.damage(damaged);
      c.damage(damagedSecond);
      writeFile(index, damaged);
      writeFile(second, soundSecond);
      clearReports();
      open(table, ZR_TABLE_NZR, mode);
      EXPECT_TRUE(reported(800)) << "the table's own index opened without its tags, unreported";
      zr_CloseAll();
      writeFile(index, sound);
      writeFile(second, damagedSecond);
      ASSERT_TRUE(open(table, ZR_TABLE_NZR, mode));
      clearReports();
      EXPECT_EQ(zr_IndexOpen(second.c_str()), 0);
      EXPECT_TRUE(reported(800)) << "the second index file opened without its tags, unreported";
      zr_CloseAll();
    }
  }
  // An index file without tags, as one is made before its first tag.
  writeFile(second, Bytes(sound.begin(), sound.begin() + 1024));
  Bytes empty = readFile(second);
  os::store_le16(&empty[2], 0);
  os::store_le32(&empty[10], 1024);
  std::fill(empty.begin() + 14, empty.end(), uint8_t(0));
  writeFile(second, empty);
  writeFile(index, sound);
  ASSERT_TRUE(open(table, ZR_TABLE_NZR, ZR_OPEN_SHARED));
  clearReports();
  zr_IndexOpen(second.c_str());
  EXPECT_TRUE(codes().empty());
  zr_CloseAll();
}

// ---- NZR header end offsets ----------------------------------------------

class DamagedNzrEndOffset : public NzrEngineTest {
 protected:
  std::filesystem::path table() const { return path("t.dbf"); }
  std::filesystem::path index() const { return path("t.nzr"); }

  // A table of a few records with one tag: its index is three pages.
  void create() {
    ASSERT_GT(zr_CreateNew(table().c_str(), "T", ZR_TABLE_NZR, 1), 0);
    zr_CreateField("NAME", "C", 12, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    for (int i = 1; i <= 10; ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", ("N" + std::to_string(i * 7 % 10)).c_str());
    }
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    zr_CloseAll();
    ASSERT_EQ(std::filesystem::file_size(index()), 3072u);
  }

  // Appends a record through whatever the open left of the index.
  static void append() {
    if (zr_AppendBlank() > 0) {
      zr_PutString("NAME", "Appended");
      zr_Commit();
    }
  }

  void expectNotGrown(uint64_t allocatedBefore) {
    EXPECT_EQ(std::filesystem::file_size(index()), 3072u) << "the index file grew";
    EXPECT_LE(allocatedBytes(index()), allocatedBefore + 64 * 1024) << "room was set aside past the file";
  }
};

TEST_F(DamagedNzrEndOffset, AnEndPastTheFileIsReportedAtTheOpenAndNothingGrows) {
  create();
  const Bytes sound = readFile(index());
  for (const uint32_t end : {uint32_t(256) << 20, 0xFFFFF800u, 4096u}) {
    for (const int16_t mode : {ZR_OPEN_EXCLUSIVE, ZR_OPEN_SHARED}) {
      SCOPED_TRACE("end " + std::to_string(end) + (mode == ZR_OPEN_SHARED ? ", shared" : ", exclusive"));
      Bytes damaged = sound;
      os::store_le32(&damaged[10], end);
      writeFile(index(), damaged);
      const uint64_t allocated = allocatedBytes(index());
      clearReports();
      ASSERT_TRUE(open(table(), ZR_TABLE_NZR, mode));
      EXPECT_TRUE(reported(800)) << "the end offset was taken on trust";
      append();
      zr_CloseAll();
      expectNotGrown(allocated);
    }
  }
}

// The header block is read again under every index lock of a shared
// table: an end offset that went past the file meanwhile is reported then.
TEST_F(DamagedNzrEndOffset, AnEndPastTheFileIsReportedWhenTheLockReadsIt) {
  create();
  ASSERT_TRUE(open(table(), ZR_TABLE_NZR, ZR_OPEN_SHARED));
  Bytes damaged = readFile(index());
  os::store_le32(&damaged[10], uint32_t(256) << 20);
  writeFile(index(), damaged);
  const uint64_t allocated = allocatedBytes(index());
  clearReports();
  append();
  EXPECT_TRUE(reported(800)) << "the end offset was taken on trust";
  zr_CloseAll();
  expectNotGrown(allocated);
}

// ---- Leaves whose numbers other fields do not back ------------------------

// The first leaf of a table's first tag, as its driver lays it out.
struct LeafAt {
  int16_t type;
  Bytes bytes;

  uint32_t le32(size_t at) const { return os::load_le32(&bytes[at]); }
  uint32_t be32(size_t at) const { return os::load_be32(&bytes[at]); }
  uint16_t le16(size_t at) const { return os::load_le16(&bytes[at]); }

  // The offset of the tag's leftmost leaf.
  size_t offset() const {
    if (type == ZR_TABLE_NZR) {
      const uint32_t header = le32(14 + 12);
      uint32_t page = le32(header + 2);
      while ((bytes[page] & 0x02) == 0) page = le32(page + 4);
      return page;
    }
    // A compound file's first tag has its header at 1536.
    const size_t keyLength = le16(1536 + 12);
    uint32_t node = le32(1536);
    while ((bytes[node] & 0x02) == 0) node = be32(node + 12 + keyLength + 4);
    return node;
  }
};

class DamagedLeaves : public EngineTest,
                          public ::testing::WithParamInterface<int16_t> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(GetParam());
  }
  void TearDown() override {
    zr_CloseAll();
    EngineTest::TearDown();
  }
};

TEST_P(DamagedLeaves, AreReportedWhenReadNotWalkedShort) {
  const int16_t type = GetParam();
  const std::filesystem::path table = path("t.dbf");
  const std::filesystem::path index = path(type == ZR_TABLE_NZR ? "t.nzr" : "t.cdx");
  constexpr int kRows = 3001;
  createIdNameTable(table, type, kRows);
  const LeafAt sound{type, readFile(index)};
  const size_t leaf = sound.offset();
  const uint16_t count = sound.le16(leaf + 2);
  ASSERT_GT(count, 2u);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    bool nzr = true, cdx = true;
  };
  const Case cases[] = {
      {"key count 1", [&](Bytes& b) { os::store_le16(&b[leaf + 2], 1); }},
      {"key count 0", [&](Bytes& b) { os::store_le16(&b[leaf + 2], 0); }},
      // Free bytes that leave the keys one byte more or less than they store.
      {"free bytes one more", [&](Bytes& b) { os::store_le16(&b[leaf + 12], uint16_t(sound.le16(leaf + 12) + 1)); },
       false, true},
      {"free bytes one less", [&](Bytes& b) { os::store_le16(&b[leaf + 12], uint16_t(sound.le16(leaf + 12) - 1)); },
       false, true},
      // A right sibling link that ends the level where the tree goes on.
      {"no right sibling", [&](Bytes& b) { os::store_le32(&b[leaf + 8], 0xFFFFFFFF); }, false, true},
  };
  for (const Case& c : cases) {
    if (!(type == ZR_TABLE_NZR ? c.nzr : c.cdx)) continue;
    SCOPED_TRACE(c.what);
    Bytes damaged = sound.bytes;
    c.damage(damaged);
    writeFile(index, damaged);
    clearReports();
    ASSERT_TRUE(open(table, type, ZR_OPEN_EXCLUSIVE));
    const std::vector<int32_t> walked = walkTag("ID");
    if (walked.size() != size_t(kRows)) {
      EXPECT_TRUE(reported(800)) << "the tag walked " << walked.size() << " of " << kRows << " keys unreported";
    }
    // A seek to the leaf's last key (ID is the record number) finds it or reports.
    clearReports();
    zr_SetOrder(zr_TagArea("ID"));
    const bool found = zr_Seek(std::to_string(count).c_str()) != 0 && zr_RecNo() == count;
    if (!found) {
      EXPECT_TRUE(reported(800)) << "the seek missed its key unreported";
    }
    zr_CloseAll();
  }
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, DamagedLeaves, ::testing::Values(ZR_TABLE_FOX, ZR_TABLE_NZR),
                         [](const auto& info) { return std::string(info.param == ZR_TABLE_NZR ? "Nzr" : "Cdx"); });

}  // namespace
}  // namespace mxe7_test
