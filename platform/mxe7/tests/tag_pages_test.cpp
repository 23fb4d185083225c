// The pages of an index file's tag changes: a CDX tag added and deleted
// again and again, tag creations killed before their link, a shared file's
// tags built anew and an exclusive table's tags defined anew leave pages
// nothing references, which the next build takes, so that the file does
// not grow without bound; a creation that failed in a shared table's second
// index file never reaches its directory, not at the close either; and an
// NZR tag whose redefinition failed in a shared file keeps its keys.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "failing_calls.h"

namespace mxe7_test {
namespace {

constexpr int kRecords = 2000;

std::string nameOf(int id) { return "N" + std::to_string(id * 7919 % 10007); }

class EngineTagPages : public EngineTest {
 protected:
  // A table of ID and NAME with tags on both in `index` (the table's own
  // index file when null).
  std::string create(int16_t type, const char* index = nullptr) {
    const std::string file = path("t.dbf").string();
    EXPECT_GT(zr_CreateNew(file.c_str(), "T", type, 3), 0);
    zr_CreateField("ID", "N", 8, 0);
    zr_CreateField("NAME", "C", 20, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    for (int id = 1; id <= kRecords; ++id) {
      EXPECT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", id);
      zr_PutString("NAME", nameOf(id).c_str());
    }
    EXPECT_NE(zr_Commit(), 0);
    const std::string bag = index ? path(index).string() : std::string();
    EXPECT_GT(zr_IndexTag(index ? bag.c_str() : nullptr, "ID", "ID", 0, 0, nullptr), 0);
    EXPECT_GT(zr_IndexTag(index ? bag.c_str() : nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    EXPECT_NE(zr_Close(), 0);
    return file;
  }

  // Every tag of the current area walks each record once.
  void expectWholeTags(const std::vector<const char*>& tags) {
    for (const char* tag : tags) EXPECT_EQ(walkTag(tag).size(), size_t(kRecords)) << tag;
  }

  // An independent reader (Perl's XBase::Index) lists tag `tag` of `cdx`,
  // keyed on a number (`type` "N") or on text ("C"), in the order the
  // engine walks it.
  void expectReaderAgrees(const std::filesystem::path& cdx, const std::string& table, const char* tag,
                          const char* type) {
    ASSERT_NE(zr_SetOrder(zr_TagArea(tag)), 0) << tag;
    const std::vector<int32_t> walked = walkTag(tag);
    const std::string listed = runCommand("/usr/bin/perl '" CDX_LIST_SCRIPT "' '" + cdx.string() + "' '" + table +
                                          "' " + tag + " " + type + " 2>&1");
    std::vector<int32_t> records;
    for (size_t at = 0, end; (end = listed.find('\n', at)) != std::string::npos; at = end + 1) {
      const size_t tab = listed.rfind('\t', end);
      records.push_back(tab == std::string::npos || tab < at ? -1 : std::atoi(listed.c_str() + tab + 1));
    }
    EXPECT_EQ(records, walked) << "the reader and the engine differ on tag " << tag << ": " << listed.substr(0, 300);
  }
};

// The tag's pages, left unreferenced by its deletion, are taken by its
// next creation. (Before, each creation went behind everything: fifty of
// them grew the file to sixty times its size.)
TEST_F(EngineTagPages, ACdxTagAddedAndDeletedAgainAndAgainTakesItsOldPages) {
  requireDriver(ZR_TABLE_FOX);
  const std::string file = create(ZR_TABLE_FOX);
  const std::filesystem::path cdx = path("t.cdx");
  ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
  uintmax_t first = 0;
  for (int round = 0; round < 50; ++round) {
    ASSERT_GT(zr_IndexTag(nullptr, "BOTH", "NAME+STR(ID,8)", 0, 0, nullptr), 0);
    ASSERT_NE(zr_TagDelete("BOTH"), 0);
    if (round == 0) first = std::filesystem::file_size(cdx);
  }
  EXPECT_LE(std::filesystem::file_size(cdx), first + 4096) << "the file grew by the tag each round";
  expectWholeTags({"ID", "NAME"});
  ASSERT_NE(zr_Close(), 0);
  clearReports();
  ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
  EXPECT_TRUE(codes().empty());
  expectWholeTags({"ID", "NAME"});
  ASSERT_NE(zr_Close(), 0);
}

// A creation killed before it named its tag leaves pages nothing
// references; the next creation takes them instead of going behind them.
TEST_F(EngineTagPages, CdxCreationsKilledBeforeTheirLinkLeaveNoPagesForGood) {
  requireDriver(ZR_TABLE_FOX);
  const std::string file = create(ZR_TABLE_FOX);
  const std::filesystem::path cdx = path("t.cdx");
  const uintmax_t before = std::filesystem::file_size(cdx);
  // The creation's writes in a run that is let be, on a copy: its last one names the tag.
  auto creation = [&](const std::string& table, int dieAt) {
    const pid_t child = fork();
    if (child == 0) {
      if (zr_Use(table.c_str(), "T", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX) <= 0) _exit(200);
      stopFailingCalls();
      if (dieAt > 0) dieAtCall(Call::Write, dieAt);
      if (zr_IndexTag(nullptr, "BOTH", "NAME+STR(ID,8)", 0, 0, nullptr) <= 0) _exit(201);
      _exit(std::min(callsTried(Call::Write), 199));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  };
  std::filesystem::create_directories(path("copy"));
  for (const char* name : {"t.dbf", "t.cdx"}) std::filesystem::copy_file(path(name), path("copy") / name);
  const int counted = creation((path("copy") / "t.dbf").string(), 0);
  ASSERT_TRUE(WIFEXITED(counted) && WEXITSTATUS(counted) > 1 && WEXITSTATUS(counted) < 199);
  const int writes = WEXITSTATUS(counted);
  for (int kill = 0; kill < 5; ++kill) {
    const int status = creation(file, writes);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the creation made fewer writes than " << writes;
  }
  const uintmax_t killed = std::filesystem::file_size(cdx);
  ASSERT_GT(killed, before) << "the killed creations wrote no page";
  clearReports();
  ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
  EXPECT_TRUE(codes().empty());
  ASSERT_GT(zr_IndexTag(nullptr, "BOTH", "NAME+STR(ID,8)", 0, 0, nullptr), 0);
  ASSERT_NE(zr_Close(), 0);
  EXPECT_LE(std::filesystem::file_size(cdx), killed) << "the creation went behind the killed ones' pages";
  ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
  EXPECT_TRUE(codes().empty());
  expectWholeTags({"ID", "NAME", "BOTH"});
  ASSERT_NE(zr_Close(), 0);
}

// A shared table's second CDX file whose tag is built anew time after time,
// each build's tree behind the last one's: the trees left behind are taken
// by the next builds while nobody else holds the file open.
TEST_F(EngineTagPages, ASharedFilesTagBuiltAnewTakesTheTreesItLeftBehind) {
  requireDriver(ZR_TABLE_FOX);
  const std::string file = create(ZR_TABLE_FOX, "second.cdx");
  const std::filesystem::path second = path("second.cdx");
  ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
  ASSERT_NE(zr_IndexOpen(second.c_str()), 0);
  uintmax_t first = 0;
  for (int round = 0; round < 20; ++round) {
    ASSERT_GT(zr_IndexTag(second.c_str(), "NAME", "NAME", 0, 0, nullptr), 0);
    if (round == 1) first = std::filesystem::file_size(second);
  }
  EXPECT_LE(std::filesystem::file_size(second), first + 8192) << "the file grew by the tree each build";
  expectWholeTags({"ID", "NAME"});
  ASSERT_NE(zr_Close(), 0);
}

// A tag of an exclusive table defined anew again and again, in the table's
// own CDX file and in a second one opened beside it: the file is written
// anew beside its place, and the tree the replaced tag held is taken by its
// new tree there, so the file stops growing after the first definitions.
// (Before, each new tree went behind everything: twenty definitions grew
// the file to ten and more times its size.)
TEST_F(EngineTagPages, AnExclusiveTablesTagDefinedAnewTakesItsOldTreesPages) {
  requireDriver(ZR_TABLE_FOX);
  // The second file, or null for the table's own.
  for (const char* index : {static_cast<const char*>(nullptr), "second.cdx"}) {
    SCOPED_TRACE(index ? index : "t.cdx");
    const std::string file = create(ZR_TABLE_FOX, index);
    const std::filesystem::path cdx = path(index ? index : "t.cdx");
    const char* bag = index ? cdx.c_str() : nullptr;
    auto open = [&] {
      return zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX) > 0 && (!index || zr_IndexOpen(bag) != 0);
    };
    ASSERT_TRUE(open());
    // Keys that differ in length and in how their leaves compress.
    const char* const keys[] = {"NAME+STR(ID,8)", "STR(ID,8)+NAME", "UPPER(NAME)"};
    uintmax_t settled = 0;
    for (int round = 0; round < 20; ++round) {
      ASSERT_GT(zr_IndexTag(bag, "NAME", keys[round % 3], 0, 0, nullptr), 0) << round;
      if (round == 2) settled = std::filesystem::file_size(cdx);
    }
    EXPECT_LE(std::filesystem::file_size(cdx), settled + 8192) << "the file grew by the tree each definition";
    expectWholeTags({"ID", "NAME"});
    ASSERT_NE(zr_Close(), 0);
    clearReports();
    ASSERT_TRUE(open());
    EXPECT_TRUE(codes().empty());
    expectWholeTags({"ID", "NAME"});
    expectReaderAgrees(cdx, file, "ID", "N");
    expectReaderAgrees(cdx, file, "NAME", "C");
    ASSERT_NE(zr_Close(), 0);
    for (const auto& made : std::filesystem::directory_iterator(folder())) std::filesystem::remove(made.path());
  }
}

// One write of the new tag's tree fails in a shared table's second CDX
// file whose directory is more than one leaf: the creation fails (2500),
// and neither then nor at the close does its entry reach the directory.
// (Before, the close wrote it, naming a tree of a few keys.)
TEST_F(EngineTagPages, AFailedCreationNeverReachesTheDirectory) {
  requireDriver(ZR_TABLE_FOX);
  const std::string file = create(ZR_TABLE_FOX, "second.cdx");
  const std::filesystem::path second = path("second.cdx");
  ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
  ASSERT_NE(zr_IndexOpen(second.c_str()), 0);
  // Tags of names that share little, until the directory has split.
  std::vector<std::string> names;
  for (int i = 0; i < 80; ++i) {
    std::string name;
    for (unsigned x = unsigned(i + 1) * 2654435761u; name.size() < 10; x = x * 1103515245u + 12345u)
      name += char('A' + (x >> 16) % 26);
    ASSERT_GT(zr_IndexTag(second.c_str(), name.c_str(), i % 2 ? "NAME" : "ID", 0, 0, nullptr), 0);
    names.push_back(name);
  }
  ASSERT_NE(zr_Close(), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (zr_Use(file.c_str(), "T", ZR_OPEN_SHARED, ZR_TABLE_FOX) <= 0 || zr_IndexOpen(second.c_str()) == 0) _exit(2);
    // A page of its tree, past its header and expressions.
    failCalls(Call::Write, 10, 1, EIO);
    const bool failed = zr_IndexTag(second.c_str(), "BOTH", "NAME+STR(ID,8)", 0, 0, nullptr) <= 0;
    stopFailingCalls();
    _exit(failed && zr_CloseAll() != 0 ? 0 : 3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the creation did not fail, or the close failed";
  clearReports();
  ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
  ASSERT_NE(zr_IndexOpen(second.c_str()), 0);
  EXPECT_TRUE(codes().empty());
  EXPECT_EQ(zr_TagArea("BOTH"), 0) << "the failed creation's tag is in the directory";
  EXPECT_EQ(zr_TagCount(), int16_t(2 + names.size()));
  expectWholeTags({"ID", "NAME", names.front().c_str(), names.back().c_str()});
  ASSERT_NE(zr_Close(), 0);
}

// A redefinition of a tag in a shared table's second NZR file whose first
// tree page cannot be written fails (2500) and leaves the tag as it was,
// with every key. (Before, it left the tag empty, and nothing reported it.)
TEST_F(EngineTagPages, AFailedNzrRedefinitionInASharedFileKeepsTheTag) {
  requireDriver(ZR_TABLE_NZR);
  const std::string file = create(ZR_TABLE_NZR, "second.nzr");
  const std::filesystem::path second = path("second.nzr");
  const pid_t child = fork();
  if (child == 0) {
    if (zr_Use(file.c_str(), "T", ZR_OPEN_SHARED, ZR_TABLE_NZR) <= 0 || zr_IndexOpen(second.c_str()) == 0) _exit(2);
    failCalls(Call::Write, 1, 1, EIO);
    const bool failed = zr_IndexTag(second.c_str(), "NAME", "NAME+STR(ID,8)", 0, 0, nullptr) <= 0;
    stopFailingCalls();
    _exit(failed && zr_CloseAll() != 0 ? 0 : 3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the redefinition did not fail, or the close failed";
  clearReports();
  ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_SHARED, ZR_TABLE_NZR), 0);
  ASSERT_NE(zr_IndexOpen(second.c_str()), 0);
  EXPECT_TRUE(codes().empty());
  ASSERT_NE(zr_SetOrder(zr_TagArea("NAME")), 0);
  EXPECT_STREQ(zr_IndexKey(), "NAME");
  expectWholeTags({"ID", "NAME"});
  ASSERT_NE(zr_Close(), 0);
}

}  // namespace
}  // namespace mxe7_test
