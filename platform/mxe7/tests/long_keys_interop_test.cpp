// Tags of 240-character keys, the longest a CDX key can be, over a table
// that grows one append at a time: every append keeps its keys, the trees
// stay about as shallow as the same tags rebuilt, and an independent reader
// (Perl's XBase::Index) lists the records in the order of our walks.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "os/endian.h"

namespace mxe7_test {
namespace {

constexpr size_t kKeyLength = 240;

std::vector<int32_t> perlRecords(const std::string& cdx, const std::string& dbf, const std::string& tag) {
  const std::string command = "/usr/bin/perl '" CDX_LIST_SCRIPT "' '" + cdx + "' '" + dbf + "' " + tag + " 2>/dev/null";
  std::vector<int32_t> out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::vector<char> line(4096);
  while (fgets(line.data(), int(line.size()), pipe)) {
    const std::string s(line.data());
    const auto tab = s.rfind('\t');
    out.push_back(tab == std::string::npos ? -1 : std::stoi(s.substr(tab + 1)));
  }
  pclose(pipe);
  return out;
}

// Levels from the root to the leaves of the tag whose key expression is
// `expression`, read from the compound file's bytes; 0 when there is none.
int tagDepth(const std::vector<uint8_t>& cdx, const std::string& expression) {
  constexpr size_t kPage = 512;
  auto page = [&](uint64_t offset) { return offset + kPage <= cdx.size() ? &cdx[offset] : nullptr; };
  const uint8_t* directory = page(os::load_le32(&cdx[0]));
  if (!directory || !(directory[0] & 2)) return 0;  // a directory of two tags is one leaf
  const uint32_t mask = os::load_le32(directory + 14);
  const size_t bytesPerEntry = directory[23];
  for (size_t i = 0, n = os::load_le16(directory + 2); i < n; ++i) {
    const uint32_t header = os::load_le32(directory + 24 + i * bytesPerEntry) & mask;
    const uint8_t* pool = page(uint64_t(header) + kPage);
    if (!pool || std::string(reinterpret_cast<const char*>(pool), strnlen(reinterpret_cast<const char*>(pool), kPage)) !=
                     expression)
      continue;
    int depth = 1;
    for (const uint8_t* node = page(os::load_le32(page(header))); node && !(node[0] & 2); ++depth) {
      if (depth > 64) return depth;
      node = page(os::load_be32(node + 12 + kKeyLength + 4));
    }
    return depth;
  }
  return 0;
}

class EngineLongKeysInterop : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
  }
  // Appends `records` records to a new table with an ascending and a random
  // tag, then checks walks, seeks, the other reader and the depths.
  void appendAndCheck(int records);
};

void EngineLongKeysInterop::appendAndCheck(const int records) {
  const std::string dbf = path("long.dbf").string(), cdx = path("long.cdx").string();
  ASSERT_GT(zr_CreateNew(dbf.c_str(), "LONG", ZR_TABLE_FOX, 2), 0);
  zr_CreateField("ASC", "C", int16_t(kKeyLength), 0);
  zr_CreateField("RND", "C", int16_t(kKeyLength), 0);
  ASSERT_NE(zr_CreateExec(), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "ASC", "ASC", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "RND", "RND", 0, 0, nullptr), 0);

  // Letters after the ascending number, so that a leaf holds one or two keys.
  std::mt19937 rng(73);
  auto letters = [&](std::string s) {
    while (s.size() < kKeyLength) s += char('A' + rng() % 26);
    return s;
  };
  std::vector<std::string> ascending, random;
  for (int i = 1; i <= records; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%09d", i);
    ascending.push_back(letters(number));
    random.push_back(letters(""));
  }
  clearReports();
  for (int i = 0; i < records; ++i) {
    ASSERT_EQ(zr_AppendBlank(), i + 1);
    zr_PutString("ASC", ascending[size_t(i)].c_str());
    zr_PutString("RND", random[size_t(i)].c_str());
    ASSERT_TRUE(codes().empty()) << "append " << i + 1 << ": " << reports().front().text;
  }
  ASSERT_NE(zr_Commit(), 0);

  struct Tag {
    const char* name;
    const std::vector<std::string>& keys;
    std::vector<int32_t> walk;
  } tags[] = {{"ASC", ascending, {}}, {"RND", random, {}}};
  for (Tag& tag : tags) {
    SCOPED_TRACE(tag.name);
    std::vector<int32_t> expected(records);
    for (int i = 0; i < records; ++i) expected[size_t(i)] = i + 1;
    std::sort(expected.begin(), expected.end(),
              [&](int32_t a, int32_t b) { return tag.keys[size_t(a - 1)] < tag.keys[size_t(b - 1)]; });
    ASSERT_GT(zr_SetOrder(zr_TagArea(tag.name)), 0);
    for (zr_GoTop(); zr_Eof() == 0 && tag.walk.size() <= size_t(records); zr_Skip(1)) tag.walk.push_back(zr_RecNo());
    EXPECT_EQ(tag.walk, expected);
    int missed = 0;
    for (int i = 0; i < records; ++i) missed += zr_Seek(tag.keys[size_t(i)].c_str()) == 0 || zr_RecNo() != i + 1;
    EXPECT_EQ(missed, 0);
  }
  EXPECT_TRUE(codes().empty());
  ASSERT_NE(zr_Close(), 0);

  const std::vector<uint8_t> grown = readFile(cdx);
  for (Tag& tag : tags) EXPECT_EQ(perlRecords(cdx, dbf, tag.name), tag.walk) << tag.name;

  // The same tags built from scratch: full nodes on every level.
  ASSERT_GT(zr_UseEx(dbf.c_str(), "LONG", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  ASSERT_NE(zr_Reindex(), 0);
  ASSERT_NE(zr_Close(), 0);
  const std::vector<uint8_t> built = readFile(cdx);
  for (const char* expression : {"ASC", "RND"}) {
    const int depth = tagDepth(grown, expression), rebuilt = tagDepth(built, expression);
    ASSERT_GT(rebuilt, 1) << expression;
    EXPECT_LE(depth, rebuilt + rebuilt / 2) << expression << ", rebuilt: " << rebuilt;
  }
}

// Before, ascending keys stopped at the 44th append.
TEST_F(EngineLongKeysInterop, TagsOf240CharacterKeysTakeEveryAppend) { appendAndCheck(1500); }

TEST_F(EngineLongKeysInterop, TagsOf240CharacterKeysTakeAHundredThousandAppends) { appendAndCheck(100000); }

}  // namespace
}  // namespace mxe7_test
