// Damaged files through the engine's entry points, as a program meets them:
// a memo's length is never more than its file holds, an order whose key
// length its key type cannot have never opens, and a copy that fails leaves
// no half table behind.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

constexpr size_t kFirstMemo = 512;     // block 8 of 64 bytes
constexpr size_t kKeyLengthAt = 12;    // in the tag header of a single-tag file

class EngineHostileFiles : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
  }

  // NAME C(20), AMOUNT N(10,2), NOTES M with `records` records, each with a
  // memo; left open and current.
  std::string create(const std::string& name, int records) {
    const std::string file = path(name).string();
    EXPECT_GT(zr_CreateNew(file.c_str(), "T", ZR_TABLE_FOX, 3), 0);
    zr_CreateField("NAME", "C", 20, 0);
    zr_CreateField("AMOUNT", "N", 10, 2);
    zr_CreateField("NOTES", "M", 10, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    for (int i = 1; i <= records; ++i) {
      EXPECT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", ("Kunde " + std::to_string(i)).c_str());
      zr_PutDouble("AMOUNT", i * 2.5);
      zr_PutMemo("NOTES", ("Notiz " + std::to_string(i)).c_str());
    }
    EXPECT_NE(zr_Commit(), 0);
    return file;
  }

  void patch(const std::filesystem::path& file, size_t offset, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> content = readFile(file);
    ASSERT_LE(offset + bytes.size(), content.size());
    std::copy(bytes.begin(), bytes.end(), content.begin() + std::ptrdiff_t(offset));
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
  }
};

TEST_F(EngineHostileFiles, AMemoLongerThanItsFileHasNoBlobLength) {
  const std::string file = create("blob.dbf", 1);
  ASSERT_NE(zr_Close(), 0);
  patch(path("blob.fpt"), kFirstMemo + 4, {0x7F, 0xFF, 0xFF, 0xFF});
  ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
  zr_GoTop();
  clearReports();
  EXPECT_EQ(zr_GetBlobLength("NOTES"), 0);
  EXPECT_TRUE(reported(2250));
  const std::filesystem::path out = path("out.bin");
  zr_BlobToFile("NOTES", out.c_str());
  EXPECT_LE(std::filesystem::exists(out) ? std::filesystem::file_size(out) : 0, 16u);
  zr_Close();
}

TEST_F(EngineHostileFiles, AnOrderWithAKeyLengthItsTypeCannotHaveNeverOpens) {
  const std::string file = create("orders.dbf", 30);
  ASSERT_GT(zr_Index(path("amount.idx").c_str(), "AMOUNT", 0, 0, ""), 0);
  ASSERT_NE(zr_Close(), 0);
  patch(path("amount.idx"), kKeyLengthAt, {4, 0});
  ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
  clearReports();
  EXPECT_EQ(zr_IndexOpen(path("amount.idx").c_str()), 0);
  EXPECT_TRUE(reported(800));
  // The key of a new record and the order position encode no key past a buffer.
  EXPECT_GT(zr_AppendBlank(), 0);
  zr_PutDouble("AMOUNT", 77.25);
  EXPECT_NE(zr_Commit(), 0);
  EXPECT_EQ(zr_OrderPosGet(), 0.0);
  zr_Close();
}

TEST_F(EngineHostileFiles, ACopyThatFailsOnItsMemoFileLeavesNoTarget) {
  const std::string file = create("source.dbf", 5);
  ASSERT_NE(zr_Close(), 0);
  // The third record's memo claims more bytes than the memo file holds.
  const size_t thirdMemo = kFirstMemo + 2 * 64;
  patch(path("source.fpt"), thirdMemo + 4, {0x00, 0x10, 0x00, 0x00});
  ASSERT_GT(zr_Use(file.c_str(), "S", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
  clearReports();
  EXPECT_EQ(zr_CopyFile(path("copy.dbf").c_str()), 0);
  EXPECT_FALSE(codes().empty());
  zr_Close();
  for (const char* name : {"copy.dbf", "copy.fpt"}) EXPECT_FALSE(std::filesystem::exists(path(name))) << name;

  // A copy that succeeds is whole.
  patch(path("source.fpt"), thirdMemo + 4, {0x00, 0x00, 0x00, 0x07});
  ASSERT_GT(zr_Use(file.c_str(), "S", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
  EXPECT_NE(zr_CopyFile(path("copy.dbf").c_str()), 0);
  zr_Close();
  ASSERT_GT(zr_Use(path("copy.dbf").c_str(), "C", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
  EXPECT_EQ(zr_RecCount(), 5);
  zr_Go(3);
  EXPECT_EQ(memo("NOTES"), "Notiz 3");
  zr_Close();
}

// The NZR driver refuses a stored numeric tag whose header claims a key
// length numbers cannot have, as the CDX driver does: its keys would be
// encoded past the order's key buffers.
TEST_F(EngineTest, AnNzrTagWithAKeyLengthItsTypeCannotHaveNeverOpens) {
  requireDriver(ZR_TABLE_NZR);
  const std::string file = path("orders.dbf").string();
  ASSERT_GT(zr_CreateNew(file.c_str(), "T", ZR_TABLE_NZR, 2), 0);
  zr_CreateField("NAME", "C", 20, 0);
  zr_CreateField("AMOUNT", "N", 10, 2);
  ASSERT_NE(zr_CreateExec(), 0);
  for (int i = 1; i <= 30; ++i) {
    ASSERT_GT(zr_AppendBlank(), 0);
    zr_PutDouble("AMOUNT", i * 2.5);
  }
  ASSERT_NE(zr_Commit(), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "AMOUNT", "AMOUNT", 0, 0, nullptr), 0);
  ASSERT_NE(zr_Close(), 0);
  // The numeric tag's header page: signature, key type 8, key length 8.
  std::filesystem::path bag;
  for (const auto& entry : std::filesystem::directory_iterator(folder()))
    if (entry.path().stem() == "orders" && entry.path().extension() != ".dbf") bag = entry.path();
  std::vector<uint8_t> bytes = readFile(bag);
  size_t patched = 0;
  for (size_t page = 0; page + 1024 <= bytes.size(); page += 1024) {
    if ((bytes[page] & 0x69) == 0x69 && bytes[page + 6] == 8 && bytes[page + 7] == 0 && bytes[page + 8] == 8 &&
        bytes[page + 9] == 0) {
      bytes[page + 8] = 4;
      ++patched;
    }
  }
  ASSERT_EQ(patched, 1u);
  std::ofstream(bag, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  clearReports();
  if (zr_Use(file.c_str(), "T", ZR_OPEN_SHARED, ZR_TABLE_NZR) > 0) {
    zr_SetOrder(1);
    // Keys of a new record and order positions encode no key past a buffer.
    zr_AppendBlank();
    zr_PutDouble("AMOUNT", 77.25);
    zr_Commit();
    zr_GoTop();
    zr_CloseAll();
  }
  EXPECT_TRUE(reported(800));
}

// A record whose stored key the tag does not hold (its key field changed
// behind the index): changing it reports the damaged tag (800), or the old
// key would stay behind for good and the tag would list the record twice.
TEST_F(EngineTest, AnOldKeyTheTagDoesNotHoldIsReported) {
  for (const int16_t type : {int16_t(ZR_TABLE_FOX), int16_t(ZR_TABLE_NZR)}) {
    requireDriver(type);
    SCOPED_TRACE(type);
    const std::string name = "keys" + std::to_string(type);
    const std::string file = path(name + ".dbf").string();
    ASSERT_GT(zr_CreateNew(file.c_str(), "K", type, 2), 0);
    zr_CreateField("NAME", "C", 10, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    for (int i = 1; i <= 20; ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", ("N" + std::to_string(100 + i)).c_str());
    }
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    ASSERT_NE(zr_Close(), 0);
    std::vector<uint8_t> table = readFile(file);
    const size_t record5 = size_t(table[8] | table[9] << 8) + 4 * size_t(table[10] | table[11] << 8);
    std::copy_n("ZZZZ", 4, table.begin() + long(record5) + 1);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
    ASSERT_GT(zr_UseEx(file.c_str(), "K", ZR_OPEN_EXCLUSIVE, type, ZR_COMMIT_NORMAL), 0);
    ASSERT_NE(zr_Go(5), 0);
    clearReports();
    zr_PutString("NAME", "NEU");
    zr_Commit();
    EXPECT_TRUE(reported(800));
    // A record whose key the tag holds changes without a report.
    ASSERT_NE(zr_Go(6), 0);
    clearReports();
    zr_PutString("NAME", "NEU6");
    EXPECT_NE(zr_Commit(), 0);
    EXPECT_TRUE(codes().empty());
    zr_CloseAll();
  }
}

}  // namespace
}  // namespace mxe7_test
