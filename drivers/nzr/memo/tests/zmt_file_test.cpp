// ZMT memo files: the header, the placement of memos in free runs, and the
// bounds on lengths that come from records and headers.
#include <gtest/gtest.h>

#include <numeric>

#include "cdx/memo/fpt_error.h"
#include "memory_storage.h"
#include "nzr/memo/zmt_file.h"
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

struct Memo {
  std::array<uint8_t, 10> field;
  Memo() { field.fill(' '); }
  ZmtField value() const { return readZmtField(field.data()); }
};

class ZmtFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZmtFile::create(storage, 64, "t.zmt");
    file.emplace(storage, false, "t.zmt");
  }
  Memo put(size_t bytes, char fill = 'x') {
    Memo m;
    EXPECT_TRUE(file->write(m.field.data(), {}, textOf(std::string(bytes, fill)), 1, nullptr));
    return m;
  }
  MemoryStorage storage;
  std::optional<ZmtFile> file;
};

TEST_F(ZmtFileTest, NewFileIsItsHeaderAndTheFirstMemoFollowsIt) {
  ASSERT_EQ(storage.bytes.size(), 512u);
  EXPECT_EQ(os::load_le32(&storage.bytes[0]), 8u);
  EXPECT_EQ(os::load_le32(&storage.bytes[4]), 64u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&storage.bytes[8])), "ZorMemo");
  EXPECT_TRUE(std::all_of(storage.bytes.begin() + 16, storage.bytes.end(), [](uint8_t b) { return b == 0; }));
  const Memo m = put(100);
  EXPECT_EQ(m.value().type, 1);
  EXPECT_EQ(m.value().length, 100u);
  EXPECT_EQ(m.value().block, 8u);
  EXPECT_EQ(file->endBlock(), 10u);
  EXPECT_EQ(*file->readStored(m.value(), 65518), std::vector<uint8_t>(100, 'x'));
}

TEST_F(ZmtFileTest, ShrinkingMemoMovesToAnEarlierRunOrFreesItsTail) {
  Memo a = put(2 * 64), b = put(5 * 64), c = put(64);
  // Free a: a run of 2 blocks before b.
  ASSERT_TRUE(file->write(a.field.data(), {}, {}, 1, nullptr));
  ASSERT_EQ(file->freeRuns().size(), 1u);
  EXPECT_EQ(file->freeRuns()[0].first, 8u);
  // b shrinks to 2 blocks: it moves into a's old place, its 5 blocks go free.
  ASSERT_TRUE(file->write(b.field.data(), {}, textOf(std::string(100, 'b')), 1, nullptr));
  EXPECT_EQ(b.value().block, 8u);
  ASSERT_EQ(file->freeRuns().size(), 1u);
  EXPECT_EQ(file->freeRuns()[0].first, 10u);
  EXPECT_EQ(file->freeRuns()[0].count, 5u);
  // A new memo takes the freed run first; shrinking with no run before it,
  // it stays and frees its last blocks.
  Memo d = put(5 * 64);
  EXPECT_EQ(d.value().block, 10u);
  EXPECT_TRUE(file->freeRuns().empty());
  ASSERT_TRUE(file->write(d.field.data(), {}, textOf(std::string(2 * 64, 'd')), 1, nullptr));
  EXPECT_EQ(d.value().block, 10u);
  ASSERT_EQ(file->freeRuns().size(), 1u);
  EXPECT_EQ(file->freeRuns()[0].first, 12u);
  EXPECT_EQ(file->freeRuns()[0].count, 3u);
  EXPECT_EQ(c.value().block, 15u);
}

TEST_F(ZmtFileTest, FreeingTheLastMemoCutsTheFile) {
  put(64);
  Memo last = put(3 * 64);
  const uint32_t end = file->endBlock();
  ASSERT_TRUE(file->write(last.field.data(), {}, {}, 1, nullptr));
  EXPECT_EQ(file->endBlock(), end - 3);
  EXPECT_EQ(storage.bytes.size(), size_t(end - 3) * 64);
  EXPECT_TRUE(file->freeRuns().empty());
  EXPECT_EQ(std::string(last.field.begin(), last.field.end()), std::string(10, ' '));
}

TEST_F(ZmtFileTest, MergedFreeRunsNeverCountMoreThanSixteenBits) {
  put(64);
  const uint32_t big = file->allocBlocks(80000, 0, true);  // more than a run counts: at the end
  put(64);
  file->freeBlocks(big, 40000);
  file->freeBlocks(big + 40000, 40000);
  uint64_t total = 0;
  for (const FreeRun& run : file->freeRuns()) {
    EXPECT_LE(run.count, 65535u);
    total += run.count;
  }
  EXPECT_EQ(total, 80000u);
  file->writeHeader(true);
  ZmtFile reread(storage, false, "t.zmt");
  uint64_t reread_total = 0;
  for (const FreeRun& run : reread.freeRuns()) reread_total += run.count;
  EXPECT_EQ(reread_total, 80000u);
}

TEST_F(ZmtFileTest, LengthsFromTheRecordAreBoundedByTheFile) {
  Memo m = put(100);
  ZmtField huge = m.value();
  huge.length = 0xFFFFFFFF;
  const auto bytes = file->readStored(huge, 65518);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), storage.bytes.size() - 8 * 64);
  huge.block = 0x7FFFFFFF;
  EXPECT_FALSE(file->readStored(huge, 65518));
  // A huge old length frees no blocks beyond the memo area.
  writeZmtField(m.field.data(), {1, 0xFFFFFFFF, 8});
  ASSERT_TRUE(file->write(m.field.data(), {}, textOf("x"), 1, nullptr));
  for (const FreeRun& run : file->freeRuns()) EXPECT_LE(run.first + run.count, file->endBlock());
}

TEST(ZmtBlockSize, SizesThatOverlapTheHeaderAreRefused) {
  for (uint32_t size : {0u, 100u, 300u}) {
    MemoryStorage storage;
    EXPECT_EQ(errorOf([&] { ZmtFile::create(storage, size, "t.zmt"); }), 2850) << size;
    storage.bytes.assign(512, 0);
    os::store_le32(&storage.bytes[4], size);
    EXPECT_EQ(errorOf([&] { ZmtFile file(storage, false, "t.zmt"); }), 900) << size;
  }
  for (uint32_t size : {1u, 64u, 512u, 600u}) {
    MemoryStorage storage;
    ZmtFile::create(storage, size, "t.zmt");
    ZmtFile file(storage, false, "t.zmt");
    Memo m;
    ASSERT_TRUE(file.write(m.field.data(), {}, textOf("hello"), 1, nullptr));
    EXPECT_GE(uint64_t(m.value().block) * size, 512u) << size;
  }
}

TEST(ZmtField, BlanksAndZerosReferToNoMemo) {
  uint8_t blank[10];
  std::memset(blank, ' ', 10);
  EXPECT_FALSE(readZmtField(blank).present());
  uint8_t zero[10] = {};
  EXPECT_FALSE(readZmtField(zero).present());
  uint8_t typed[10] = {1, 0, 5, 0, 0, 0, ' ', ' ', ' ', ' '};
  EXPECT_FALSE(readZmtField(typed).present());
}

}  // namespace
}  // namespace mxe::nzr::memo
