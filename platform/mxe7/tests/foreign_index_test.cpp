// A table another xBase program wrote (foreign_cdx/, see its README), whose
// CDX header keeps that program's own bytes past the fields FoxPro defines.
// Our writes, a writer of ours killed half-way and opens beside our writers
// must leave those bytes as they are and never take them for our write
// marks; the tags must walk and seek right after our changes, as our walk
// and an independent reader (Perl's XBase::Index) see them. A copy whose
// header has no room left for our marks must open as fast and exactly.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

const std::vector<uint8_t> kForeignHeader = {0x00, 0x04, 0x00, 0x02, 0x52, 0x43, 0x48, 0x42};
const char* const kTags[] = {"ID", "NAME", "UNAME", "BORN", "OKID"};

struct Row {
  int32_t record;
  int32_t id;
  std::string name, born;
  bool ok;
};

std::vector<int32_t> perlRecords(const std::string& cdx, const std::string& dbf, const std::string& tag) {
  const std::string out =
      runCommand("/usr/bin/perl '" CDX_LIST_SCRIPT "' '" + cdx + "' '" + dbf + "' " + tag + " 2>/dev/null");
  std::vector<int32_t> records;
  size_t at = 0;
  for (size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
    const size_t tab = out.rfind('\t', end);
    records.push_back(tab == std::string::npos || tab < at ? -1 : std::stoi(out.substr(tab + 1, end - tab - 1)));
  }
  return records;
}

class EngineForeignIndex : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
    if (IsSkipped()) return;
    for (const char* name : {"FOREIGN.dbf", "FOREIGN.cdx", "FOREIGN.fpt"}) {
      std::filesystem::copy_file(std::filesystem::path(FOREIGN_CDX_FIXTURE) / name, path(name));
      std::filesystem::permissions(path(name), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    }
    file_ = path("FOREIGN.dbf").string();
    cdx_ = path("FOREIGN.cdx").string();
    zr_SetDateFormat(ZR_DATE_STORED);
  }

  std::vector<uint8_t> headerBytes() const {
    const std::vector<uint8_t> bytes = readFile(cdx_);
    return bytes.size() < 24 ? std::vector<uint8_t>{} : std::vector<uint8_t>(bytes.begin() + 16, bytes.begin() + 24);
  }

  // Fills the bytes of the first block where our marks would go, as a program
  // that keeps more of its own there would: the file has no room for them.
  void fillTheHeader() {
    std::vector<uint8_t> bytes = readFile(cdx_);
    for (size_t i = 24; i < 490; ++i) bytes[i] = uint8_t(0x40 + i % 23);
    writeFile(cdx_, bytes);
  }

  int16_t open(int16_t mode, const char* alias = "F") {
    return zr_UseEx(file_.c_str(), alias, mode, ZR_TABLE_FOX, ZR_COMMIT_NORMAL);
  }

  static Row currentRow() {
    return {zr_RecNo(), int32_t(zr_GetLong("ID")), zr_GetString("NAME"), zr_GetString("BORN"),
            zr_GetLogical("OK") != 0};
  }

  static std::vector<Row> rows() {
    std::vector<Row> out;
    for (int32_t r = 1; r <= zr_RecCount(); ++r) {
      zr_Go(r);
      out.push_back(currentRow());
    }
    return out;
  }

  static std::string upper(std::string s) {
    for (char& c : s) c = c >= 'a' && c <= 'z' ? char(c - 32) : c;
    return s;
  }

  // A record's key in a tag, as text that sorts as the key does.
  static std::string keyOf(const Row& r, const std::string& tag) {
    if (tag == "NAME") return r.name;
    if (tag == "UNAME") return upper(r.name);
    if (tag == "BORN") return r.born;
    char id[16];
    std::snprintf(id, sizeof id, "%012d", r.id);
    return id;
  }

  static std::vector<int32_t> walk(const char* tag) { return mxe7_test::walkTag(tag); }

  // Every tag walks each of the records it holds once, in its key order
  // (BORN downwards), and seeks find them.
  void expectTagsTrue() {
    const std::vector<Row> table = rows();
    for (const char* tag : kTags) {
      std::vector<int32_t> walked = walk(tag), held;
      for (const Row& r : table)
        if (std::string(tag) != "OKID" || r.ok) held.push_back(r.record);
      std::vector<std::string> keys;
      for (int32_t r : walked) keys.push_back(r >= 1 && size_t(r) <= table.size() ? keyOf(table[size_t(r - 1)], tag) : "?");
      if (std::string(tag) == "BORN") std::reverse(keys.begin(), keys.end());
      EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << tag << ": out of key order";
      std::sort(walked.begin(), walked.end());
      EXPECT_EQ(walked, held) << tag << ": not each record once";
    }
    for (const char* tag : {"ID", "NAME"}) {
      zr_SetOrder(zr_TagArea(tag));
      for (size_t i = 0; i < table.size(); i += 97) {
        const std::string sought = tag == std::string("ID") ? std::to_string(table[i].id) : table[i].name;
        EXPECT_NE(zr_Seek(sought.c_str()), 0) << tag << " " << sought;
        EXPECT_EQ(keyOf(currentRow(), tag), keyOf(table[i], tag));
      }
    }
    zr_SetOrder(0);
  }

  // Appends, renames, flips OK on, changes birthdays of and deletes records.
  static void change(int round) {
    for (int k = 0; k < 30; ++k) {
      ASSERT_GT(zr_AppendBlank(), 0);
      char name[21], born[9];
      std::snprintf(name, sizeof name, "Ours %d-%02d", round, k);
      std::snprintf(born, sizeof born, "21%02d%02d%02d", round, 1 + k % 12, 1 + k);
      zr_PutLong("ID", 5000 + round * 100 + k);
      zr_PutString("NAME", name);
      zr_PutDateString("BORN", born);
      zr_PutLogical("OK", int16_t(k % 2));
    }
    for (int32_t r = 7 + round; r <= 2000; r += 101) {
      ASSERT_NE(zr_Go(r), 0);
      char name[21], born[9];
      std::snprintf(name, sizeof name, "zed %d-%04d", round, r);
      std::snprintf(born, sizeof born, "20%02d%02d%02d", 50 + round, 1 + r % 12, 1 + r % 28);
      zr_PutString("NAME", name);
      zr_PutLogical("OK", zr_GetLogical("OK") ? 0 : 1);
      if (r % 3 == 0) zr_PutDateString("BORN", born);
      if (r % 2 == 0) zr_Delete();
    }
    ASSERT_NE(zr_Commit(), 0);
  }

  std::string file_, cdx_;
};

TEST_F(EngineForeignIndex, OurChangesKeepTheOtherProgramsHeaderBytesAndTagsThatWalkAndSeekRight) {
  ASSERT_EQ(headerBytes(), kForeignHeader);
  for (const int16_t mode : {ZR_OPEN_EXCLUSIVE, ZR_OPEN_SHARED}) {
    SCOPED_TRACE(mode == ZR_OPEN_SHARED ? "shared" : "exclusive");
    clearReports();
    ASSERT_GT(open(mode), 0);
    ASSERT_EQ(zr_TagCount(), 5);
    ASSERT_NO_FATAL_FAILURE(change(mode));
    ASSERT_NE(zr_Close(), 0);
    EXPECT_EQ(headerBytes(), kForeignHeader);
    ASSERT_GT(open(mode), 0);
    EXPECT_TRUE(codes().empty()) << codes().front() << " " << reports().front().text;
    expectTagsTrue();
    ASSERT_NE(zr_Close(), 0);
  }
  // An independent reader walks them as we do.
  ASSERT_GT(open(ZR_OPEN_EXCLUSIVE), 0);
  for (const char* tag : {"ID", "NAME"}) EXPECT_EQ(perlRecords(cdx_, file_, tag), walk(tag)) << tag;
  ASSERT_NE(zr_Close(), 0);
}

// One of our writers holds 40 new records at once, each locked and marked
// until its first write (more than the file has slots for), and is killed.
class EngineForeignIndexKill : public EngineForeignIndex, public ::testing::WithParamInterface<bool> {};

TEST_P(EngineForeignIndexKill, AWriterKilledHoldingFortyRecordsLeavesTheHeaderBytesAndIsReported) {
  const bool headerFull = GetParam();
  if (headerFull) fillTheHeader();
  const std::vector<uint8_t> before = readFile(cdx_);
  const int writer = forkUntilKilled([&] {
    for (int a = 0; a < 40; ++a) {
      if (open(ZR_OPEN_SHARED, ("K" + std::to_string(a)).c_str()) <= 0 || zr_AppendBlank() <= 0) return false;
      zr_PutLong("ID", 9000 + a);
    }
    return true;
  });
  ASSERT_GT(writer, 0) << "the writer did not get its records";
  // Meanwhile the table opens without a report: those records are under way.
  ASSERT_GT(open(ZR_OPEN_SHARED), 0);
  EXPECT_TRUE(codes().empty()) << codes().front() << " " << reports().front().text;
  ASSERT_NE(zr_Close(), 0);
  killChild(writer);

  const std::vector<uint8_t> after = readFile(cdx_);
  EXPECT_EQ(headerBytes(), kForeignHeader);
  for (size_t i = 16; i < 490; ++i)
    if (before[i] != 0) {
      EXPECT_EQ(after[i], before[i]) << "byte " << i << " of the first block";
    }
  clearReports();
  ASSERT_GT(open(ZR_OPEN_SHARED), 0);
  EXPECT_EQ(zr_RecCount(), 2040);
  EXPECT_EQ(codes(), std::vector<int32_t>(5, 800)) << "every tag of the file is in doubt";
  ASSERT_NE(zr_Close(), 0);

  ASSERT_GT(open(ZR_OPEN_EXCLUSIVE), 0);
  ASSERT_NE(zr_Reindex(), 0);
  ASSERT_NE(zr_Close(), 0);
  EXPECT_EQ(headerBytes(), kForeignHeader) << "a rebuild keeps them too";
  clearReports();
  ASSERT_GT(open(ZR_OPEN_SHARED), 0);
  EXPECT_TRUE(codes().empty());
  expectTagsTrue();
  ASSERT_NE(zr_Close(), 0);
}

TEST_P(EngineForeignIndexKill, OpensBesideEightOfOurWritersAreNeverReported) {
  constexpr int kWriters = 8, kOpens = 300;
  const bool headerFull = GetParam();
  if (headerFull) fillTheHeader();
  const std::filesystem::path stop = path("stop");
  const std::vector<int> writers =
      forkEach(kWriters, [&](int w) { return editUntil(file_, ZR_TABLE_FOX, stop, unsigned(w + 1)); });
  std::string first;
  const int reported = reportedOpens(kOpens, [&] { return open(ZR_OPEN_SHARED); }, first);
  stopChildren(stop, writers);
  EXPECT_EQ(reported, 0) << "of " << kOpens << " opens; the first: " << first;
  EXPECT_EQ(headerBytes(), kForeignHeader);
  clearReports();
  ASSERT_GT(open(ZR_OPEN_EXCLUSIVE), 0);
  EXPECT_GT(zr_RecCount(), 2000) << "the writers appended nothing while the table was opened";
  std::printf("%d records after %d opens\n", zr_RecCount(), kOpens);
  EXPECT_TRUE(codes().empty()) << "the writers left a mark";
  expectTagsTrue();
  ASSERT_NE(zr_Close(), 0);
}

INSTANTIATE_TEST_SUITE_P(Header, EngineForeignIndexKill, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithoutRoomForMarks" : "AsTheProgramWroteIt"; });

}  // namespace
}  // namespace mxe7_test
