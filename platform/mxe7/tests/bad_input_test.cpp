// Bad input is refused with its error number, and nothing is written:
// broken headers, oversized records, unknown field types, files that are no
// table at all, and an alias that is already in use.
#include <fstream>
#include <iterator>
#include <string>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

void putLe16(std::string& bytes, size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// A table of one C field of `width` bytes and no records.
std::string tableWithOneField(unsigned width) {
  std::string bytes(32 + 32 + 1, '\0');
  bytes[0] = 0x03;
  bytes[1] = 124;
  bytes[2] = 1;
  bytes[3] = 1;
  putLe16(bytes, 8, 65);
  putLe16(bytes, 10, width + 1);
  bytes.replace(32, 4, "NAME");
  bytes[32 + 11] = 'C';
  putLe16(bytes, 32 + 16, width);
  bytes[64] = 0x0D;
  return bytes;
}

class EngineBadInput : public EngineTest, public ::testing::WithParamInterface<int16_t> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(GetParam());
    if (IsSkipped()) return;
  }

  // Opens `bytes` as a table; expects the open to fail with `code` and the file to stay as it was.
  void expectRefused(const std::string& bytes, int32_t code) {
    std::filesystem::path file = path("bad.dbf");
    writeFile(file, bytes);
    clearReports();
    EXPECT_LE(zr_Use(file.c_str(), "BAD", ZR_OPEN_SHARED, GetParam()), 0);
    EXPECT_TRUE(reported(code)) << "expected " << code;
    EXPECT_EQ(readFileText(file), bytes);
    EXPECT_EQ(zr_WorkArea("BAD"), 0);
  }
};

TEST_P(EngineBadInput, BrokenTableFilesAreRefused) {
  std::string good = tableWithOneField(10);
  expectRefused(good.substr(0, 20), 700);  // truncated header

  std::string headerTooLong = good;
  putLe16(headerTooLong, 8, 32768);
  expectRefused(headerTooLong, 700);

  expectRefused(std::string("This is a letter, not a table.\n") + std::string(200, 'x'), 700);

  // Two fields whose lengths make a record one byte longer than the limit.
  std::string tooWide(32 + 64 + 1, '\0');
  tooWide[0] = 0x03;
  putLe16(tooWide, 8, 97);
  putLe16(tooWide, 10, 32734);
  for (int i = 0; i < 2; ++i) {
    size_t at = 32 + 32 * i;
    tooWide.replace(at, 2, i == 0 ? "F1" : "F2");
    tooWide[at + 11] = 'C';
    putLe16(tooWide, at + 16, i == 0 ? 20000 : 12733);
  }
  tooWide[96] = 0x0D;
  expectRefused(tooWide, 3000);

  // The same file is fine once it is sound.
  std::filesystem::path file = path("good.dbf");
  writeFile(file, good);
  EXPECT_GT(zr_Use(file.c_str(), "GOOD", ZR_OPEN_SHARED, GetParam()), 0);
  EXPECT_EQ(zr_FieldWidth("NAME"), 10);
}

TEST_P(EngineBadInput, DefinitionsTheDriversCannotHoldWriteNothing) {
  std::string file = path("wide.dbf");
  ASSERT_GT(zr_CreateNew(file.c_str(), "WIDE", GetParam(), 2), 0);
  zr_CreateField("F1", "C", 20000, 0);
  zr_CreateField("F2", "C", 12733, 0);
  EXPECT_EQ(zr_CreateExec(), 0);
  EXPECT_TRUE(reported(3000));
  EXPECT_FALSE(std::filesystem::exists(file));

  clearReports();
  file = path("unknown.dbf");
  ASSERT_GT(zr_CreateNew(file.c_str(), "UNKNOWN", GetParam(), 2), 0);
  zr_CreateField("NAME", "C", 10, 0);
  zr_CreateField("ODD", "X", 4, 0);
  EXPECT_EQ(zr_CreateExec(), 0);
  EXPECT_TRUE(reported(6100));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(zr_WorkArea("UNKNOWN"), 0);

  clearReports();
  file = path("twice.dbf");
  ASSERT_GT(zr_CreateNew(file.c_str(), "TWICE", GetParam(), 2), 0);
  zr_CreateField("NAME", "C", 10, 0);
  zr_CreateField("name", "N", 4, 0);
  EXPECT_EQ(zr_CreateExec(), 0);
  EXPECT_TRUE(reported(1400));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(zr_WorkArea("TWICE"), 0);

  // The area numbers are free again.
  clearReports();
  ASSERT_GT(zr_CreateNew(path("fine.dbf").c_str(), "WIDE", GetParam(), 1), 0);
  zr_CreateField("F1", "C", 32732, 0);
  EXPECT_NE(zr_CreateExec(), 0);
  EXPECT_EQ(zr_RecSize(), 32733);
  EXPECT_TRUE(codes().empty());
}

TEST_P(EngineBadInput, AnAliasInUseIsRefused) {
  std::filesystem::path first = path("first.dbf");
  std::filesystem::path second = path("second.dbf");
  writeFile(first, tableWithOneField(10));
  writeFile(second, tableWithOneField(12));
  int16_t area = zr_Use(first.c_str(), "T1", ZR_OPEN_SHARED, GetParam());
  ASSERT_GT(area, 0);
  EXPECT_EQ(zr_Use(second.c_str(), "t1", ZR_OPEN_SHARED, GetParam()), 0);
  EXPECT_TRUE(reported(200));
  EXPECT_EQ(zr_CreateNew(path("third.dbf").c_str(), "T1", GetParam(), 1), 0);
  EXPECT_FALSE(std::filesystem::exists(path("third.dbf")));
  EXPECT_EQ(zr_WorkArea("T1"), area);
  ASSERT_EQ(zr_Select(area), area);
  EXPECT_EQ(zr_FieldWidth("NAME"), 10);
}

INSTANTIATE_TEST_SUITE_P(Drivers, EngineBadInput,
                         ::testing::Values(int16_t{ZR_TABLE_FOX}, int16_t{ZR_TABLE_NZR}),
                         [](const auto& info) { return info.param == ZR_TABLE_FOX ? "Cdx" : "Nzr"; });

}  // namespace
}  // namespace mxe7_test
