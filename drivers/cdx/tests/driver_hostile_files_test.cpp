// Damaged index and memo files through the CDX driver: tags whose key length
// their key type cannot have, leaves whose sibling links revisit a leaf, and
// memo files whose sizes and offsets lie beyond what the file holds. Each is
// refused with its error number; nothing is read or written by a damaged
// number, and no file grows by one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "os/endian.h"
#include "test_host.h"

namespace mxe::cdx {
namespace {

using test::DriverHost;
constexpr size_t kPage = 512;
constexpr size_t kKeyLengthAt = 12;  // in a tag header
constexpr size_t kRightSiblingAt = 8;
constexpr uint16_t kName = 1, kAmount = 2, kBorn = 3, kActive = 4, kNotes = 5;

class DriverHostileFiles : public ::testing::Test {
 protected:
  void SetUp() override { host.task().memoBlockSize = 64; }

  // NAME C(30), AMOUNT N(10,2), BORN D, ACTIVE L, NOTES M with `records`
  // records of distinct names; left open.
  WORKAREA* createTable(const std::string& name, int records) {
    WORKAREA* area = host.create(folder.file(name), "MADE",
                                 {{"NAME", MXE_VT_STRING, 0, 30, 0},
                                  {"AMOUNT", MXE_VT_NUMERIC, 'N', 10, 2},
                                  {"BORN", MXE_VT_JULIAN, 0, 8, 0},
                                  {"ACTIVE", MXE_VT_LOGICAL, 0, 1, 0},
                                  {"NOTES", MXE_VT_MEMO, 0, 10, 0}});
    EXPECT_NE(area, nullptr);
    for (int i = 1; i <= records; ++i) {
      EXPECT_EQ(host.dbf().dbfAppend(area, 0), 0);
      putText(area, kName, "Kunde " + std::to_string(i * 7919 % 1000003));
      VALUE amount{};
      amount.type = MXE_VT_DOUBLE;
      amount.data.d = i * 1.5;
      host.dbf().dbfPutValue(area, kAmount, &amount);
      VALUE born{};
      born.type = MXE_VT_JULIAN;
      born.data.i32 = 2451545 + i;
      host.dbf().dbfPutValue(area, kBorn, &born);
    }
    host.dbf().dbfFlush(area);
    return area;
  }

  void putText(WORKAREA* area, uint16_t field, const std::string& text) {
    VALUE value{};
    value.type = field == kNotes ? MXE_VT_MEMO : MXE_VT_STRING;
    value.data.ptr = const_cast<char*>(text.c_str());
    host.dbf().dbfPutValue(area, field, &value);
  }

  bool indexOn(WORKAREA* area, const std::string& bag, const char* key) {
    DBORDERCREATEINFO info{};
    info.bagName = bag.c_str();
    info.expression.type = MXE_VT_STRING;
    info.expression.data.ptr = const_cast<char*>(key);
    return host.dbf().dbfOrderCreate(area, &info) != 0;
  }

  bool openBag(WORKAREA* area, const std::string& bag) {
    DBORDERINFO info{};
    info.value.type = MXE_VT_STRING;
    info.value.data.ptr = const_cast<char*>(bag.c_str());
    return host.dbf().dbfOrderListAdd(area, &info) != 0;
  }

  // Records passed from the top of the controlling order, at most `limit`.
  int walkCount(WORKAREA* area, int limit) {
    int count = 0, eof = 0;
    host.dbf().dbfGoTop(area);
    while (count < limit && host.dbf().dbfEof(area, &eof) && !eof) {
      ++count;
      host.dbf().dbfSkip(area, 1);
    }
    return count;
  }

  void patch(const std::string& name, uint64_t offset, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> file = test::readFile(folder.file(name));
    ASSERT_LE(offset + bytes.size(), file.size());
    std::copy(bytes.begin(), bytes.end(), file.begin() + ptrdiff_t(offset));
    test::writeFile(folder.file(name), file);
  }

  uintmax_t sizeOf(const std::string& name) { return std::filesystem::file_size(folder.file(name)); }

  DriverHost host{"libmxecdx7.so"};
  test::TempFolder folder;
};

std::vector<uint8_t> le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
std::vector<uint8_t> le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
std::vector<uint8_t> be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

TEST_F(DriverHostileFiles, KeyLengthsTheKeyTypeCannotHaveAreRefused) {
  struct Case {
    const char* key;
    uint16_t damagedLength;
    bool refused;
  } cases[] = {
      {"AMOUNT", 4, true},  // numbers are 8 bytes
      {"BORN", 7, true},    // so are dates
      {"ACTIVE", 3, true},  // logical keys are 1 byte
      {"NAME", 5, false},   // a character key may be cut to any length
  };
  WORKAREA* area = createTable("T.DBF", 20);
  ASSERT_NE(area, nullptr);
  for (const Case& c : cases) ASSERT_TRUE(indexOn(area, std::string(c.key) + ".IDX", c.key)) << c.key;
  host.close(area);
  for (const Case& c : cases) {
    patch(std::string(c.key) + ".IDX", kKeyLengthAt, le16(c.damagedLength));
    host.clearErrors();
    area = host.open(folder.file("T.DBF"), "T");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(openBag(area, std::string(c.key) + ".IDX"), !c.refused) << c.key;
    // A cut character tag opens; the check of the file just opened may then
    // report that it does not find the last record's key.
    if (c.refused) {
      EXPECT_TRUE(host.reported(800)) << c.key;
    }
    // Keys of every open order are encoded on the way: none may overrun.
    ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0);
    putText(area, kName, "Neu");
    VALUE amount{};
    amount.type = MXE_VT_DOUBLE;
    amount.data.d = 99.5;
    host.dbf().dbfPutValue(area, kAmount, &amount);
    host.dbf().dbfFlush(area);
    host.close(area);
  }
}

TEST_F(DriverHostileFiles, SiblingLinksThatRevisitALeafAreRefused) {
  constexpr int kRecords = 300;
  WORKAREA* area = createTable("T.DBF", kRecords);
  ASSERT_NE(area, nullptr);
  ASSERT_TRUE(indexOn(area, "NAME.IDX", "NAME"));
  host.close(area);
  const std::vector<uint8_t> built = test::readFile(folder.file("NAME.IDX"));
  // The leftmost leaf and the two leaves after it, by the sibling links of the build.
  uint32_t node = os::load_le32(built.data());
  while (!(os::load_le16(built.data() + node) & 2)) node = os::load_be32(built.data() + node + 12 + 30 + 4);
  const uint32_t first = node;
  const uint32_t second = os::load_le32(built.data() + first + kRightSiblingAt);
  ASSERT_NE(second, 0xFFFFFFFFu);
  const uint32_t third = os::load_le32(built.data() + second + kRightSiblingAt);
  ASSERT_NE(third, 0xFFFFFFFFu);

  struct Case {
    const char* what;
    uint32_t right;  // the first leaf's new right sibling
  } cases[] = {{"a leaf that is its own right sibling", first}, {"a link that passes a leaf by", third}};
  for (const Case& c : cases) {
    test::writeFile(folder.file("NAME.IDX"), built);
    patch("NAME.IDX", first + kRightSiblingAt, le32(c.right));
    host.clearErrors();
    area = host.open(folder.file("T.DBF"), "T");
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(openBag(area, "NAME.IDX"));
    EXPECT_LT(walkCount(area, 10 * kRecords), kRecords) << c.what;
    EXPECT_TRUE(host.reported(800)) << c.what;
    host.close(area);
  }
}

TEST_F(DriverHostileFiles, MemoNumbersBeyondTheFileAreRefused) {
  struct Case {
    const char* what;
    uint64_t offset;
    std::vector<uint8_t> bytes;
    int32_t error;
  } cases[] = {
      // The memo file cannot be opened: the put itself is refused. (A next
      // free block far past the end is no such number: new memos go where
      // the file ends.)
      {"block size of 16 MiB", 4, be32(0x01000000), 3900},
  };
  for (const Case& c : cases) {
    const std::string table = "M" + std::to_string(&c - cases) + ".DBF";
    const std::string memoFile = "M" + std::to_string(&c - cases) + ".FPT";
    WORKAREA* area = createTable(table, 2);
    ASSERT_NE(area, nullptr);
    host.dbf().dbfGo(area, 1);
    putText(area, kNotes, "kurz");
    host.dbf().dbfFlush(area);
    host.close(area);
    patch(memoFile, c.offset, c.bytes);
    const uintmax_t size = sizeOf(memoFile);
    host.clearErrors();
    area = host.open(folder.file(table), "M");
    ASSERT_NE(area, nullptr);
    host.dbf().dbfGo(area, 2);
    putText(area, kNotes, std::string(200, 'x'));
    host.dbf().dbfFlush(area);
    host.close(area);
    EXPECT_TRUE(host.reported(c.error)) << c.what << " " << ::testing::PrintToString(host.errorNumbers());
    EXPECT_EQ(sizeOf(memoFile), size) << c.what;
  }
}

TEST_F(DriverHostileFiles, AMemoLongerThanItsFileHasNoLength) {
  WORKAREA* area = createTable("T.DBF", 1);
  ASSERT_NE(area, nullptr);
  putText(area, kNotes, "eine Notiz");
  host.dbf().dbfFlush(area);
  host.close(area);
  patch("T.FPT", kPage + 4, be32(0x7FFFFFFF));  // the first memo's stored length
  area = host.open(folder.file("T.DBF"), "T");
  ASSERT_NE(area, nullptr);
  host.dbf().dbfGoTop(area);
  VALUE kind{};
  kind.type = MXE_VT_GET;
  host.dbf().dbfGetValue(area, kNotes, &kind, 0);
  EXPECT_EQ(kind.memoLength, 0);
  EXPECT_TRUE(host.reported(2250));
  host.close(area);
}

}  // namespace
}  // namespace mxe::cdx
