// DBT memo files: the header, where texts and binary memos go, and what reading refuses.
#include <gtest/gtest.h>

#include "cdx/memo/fpt_error.h"
#include "memory_storage.h"
#include "nzr/memo/dbt_file.h"
#include "os/endian.h"

namespace mxe::nzr::memo {
namespace {

using testing::MemoryStorage;
using testing::textOf;

int32_t errorOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const cdx::fpt::FptError& e) {
    return e.number();
  }
  return 0;
}

class DbtFileTest : public ::testing::Test {
 protected:
  void SetUp() override { DbtFile::create(storage, "CUSTOMERS_LONG", "t.dbt"); }
  uint32_t nextFree() { return os::load_le32(storage.bytes.data()); }
  MemoryStorage storage;
  DbtFile file{storage, true, "t.dbt"};
};

TEST_F(DbtFileTest, NewFileIsItsHeader) {
  const std::vector<uint8_t> expected{1, 0, 0, 0, 0, 0, 0, 0, 'C', 'U', 'S', 'T', 'O', 'M', 'E', 'R', 'S', '_',
                                      0x02, 0x01, 0x00, 0x02, 0, 0};
  EXPECT_EQ(storage.bytes, expected);
}

TEST_F(DbtFileTest, TextsTakeBlocksWithTheirEndMark) {
  struct Case {
    size_t length;
    uint32_t blocks;
  };
  for (const Case c : {Case{511, 1}, Case{512, 2}, Case{1023, 2}, Case{1024, 3}}) {
    const uint32_t before = nextFree();
    const auto block = file.writeText(0, textOf(std::string(c.length, 'x')));
    ASSERT_TRUE(block);
    EXPECT_EQ(*block, before);
    EXPECT_EQ(nextFree(), before + c.blocks) << c.length;
    EXPECT_EQ(storage.bytes[4], 0x1A);
    EXPECT_EQ(storage.bytes[size_t(*block) * 512 + c.length], 0x1A);
    EXPECT_EQ(*file.readText(*block, 65518), std::string(c.length, 'x'));
  }
  EXPECT_EQ(storage.lockedAt, 1073741824u);
}

TEST_F(DbtFileTest, RewritesStayInPlaceWhileTheOldBlocksHoldThem) {
  const uint32_t first = *file.writeText(0, textOf(std::string(600, 'a')));
  EXPECT_EQ(*file.writeText(first, textOf(std::string(700, 'b'))), first);
  EXPECT_EQ(*file.writeText(first, textOf(std::string(100, 'c'))), first);
  const uint32_t moved = *file.writeText(first, textOf(std::string(1100, 'd')));
  EXPECT_NE(moved, first);
  EXPECT_EQ(*file.readText(moved, 65518), std::string(1100, 'd'));
  // Space is never reused: the old blocks stay behind.
  EXPECT_EQ(nextFree(), moved + 3);
}

TEST_F(DbtFileTest, BinaryMemosStayOnlyOverABigEnoughBinaryMemo) {
  auto blob = [](uint32_t length) {
    return std::pair(cdx::fpt::makeContentHeader(cdx::fpt::MemoKind::Blob, length), std::vector<uint8_t>(length, 7));
  };
  struct Case {
    uint32_t oldLength;
    uint32_t newLength;
    bool inPlace;
  };
  // 716 bytes with the header fit the two blocks of 916; not the one of 316;
  // 1024 bytes and the end mark need three.
  for (const Case c : {Case{900, 700, true}, Case{300, 700, false}, Case{900, 1008, false}, Case{300, 100, true}}) {
    auto [oldHeader, oldData] = blob(c.oldLength);
    const uint32_t old = *file.writeBinary(0, &oldHeader, oldData);
    auto [header, data] = blob(c.newLength);
    const uint32_t now = *file.writeBinary(old, &header, data);
    EXPECT_EQ(now == old, c.inPlace) << c.oldLength << " -> " << c.newLength;
    EXPECT_EQ(file.contentHeader(now)->length, c.newLength);
    EXPECT_EQ(*file.readBinary(now), data);
  }
}

// A memo the end of the file cuts (a truncated file) is reported, never read
// as an empty or shorter text.
TEST_F(DbtFileTest, ReadingReportsCutMemosAndRefusesForeignBlocks) {
  EXPECT_FALSE(file.readText(0, 65518));  // no memo
  EXPECT_EQ(errorOf([&] { file.readText(5, 65518); }), 2250);  // beyond the file
  storage.bytes.resize(1024 + 20, 'z');  // a last memo without its end mark
  EXPECT_EQ(errorOf([&] { file.readText(2, 65518); }), 2250);
  EXPECT_EQ(file.readText(2, 10)->size(), 10u);  // never more than asked
  std::fill(storage.bytes.begin() + 1024, storage.bytes.begin() + 1034, 0xFF);
  EXPECT_EQ(errorOf([&] { file.readText(2, 65518); }), 900);
  // A picture or BLOB header whose length the file cannot hold.
  const auto blob = cdx::fpt::makeContentHeader(cdx::fpt::MemoKind::Blob, 0x7FFFFFF0);
  const uint32_t at = *file.writeBinary(0, &blob, textOf("short"));
  EXPECT_EQ(errorOf([&] { file.contentHeader(at); }), 2250);
  EXPECT_EQ(errorOf([&] { file.readBinary(at); }), 2250);
}

// New memos go where the file ends, whatever the header's next free block
// says: before the end it would overwrite memos, far past it the file would
// grow by gigabytes.
TEST_F(DbtFileTest, NewMemosGoWhereTheFileEnds) {
  const uint32_t first = *file.writeText(0, textOf(std::string(600, 'a')));
  for (const uint32_t nextFree : {0u, 1u, first + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    os::store_le32(storage.bytes.data(), nextFree);
    const size_t size = storage.bytes.size();
    const uint32_t block = *file.writeText(0, textOf("new"));
    EXPECT_EQ(uint64_t(block) * 512, (size + 511) / 512 * 512) << nextFree;
    EXPECT_EQ(os::load_le32(storage.bytes.data()), block + 1) << nextFree;
  }
  EXPECT_EQ(*file.readText(first, 65518), std::string(600, 'a'));
}

}  // namespace
}  // namespace mxe::nzr::memo
