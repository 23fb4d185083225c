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

// A rewrite that keeps the old blocks takes new ones and leaves the old
// text whole; freeing what it kept frees it once, even when the same run was
// kept twice (the record written again from its old image before its first
// write went through): two free runs over one block would hand it out twice.
TEST_F(ZmtFileTest, KeptBlocksStayWholeUntilFreedAndAreFreedOnce) {
  Memo a = put(2 * 64, 'a'), b = put(64, 'b');
  const ZmtField old = a.value();
  std::vector<FreeRun> kept;
  ASSERT_TRUE(file->write(a.field.data(), {}, textOf(std::string(64, 'n')), 1, nullptr, nullptr, &kept));
  EXPECT_NE(a.value().block, old.block);
  ASSERT_EQ(kept, (std::vector<FreeRun>{{2, old.block}}));
  EXPECT_EQ(*file->readStored(old, 65518), std::vector<uint8_t>(2 * 64, 'a'));
  kept.push_back(kept.front());
  ASSERT_TRUE(file->freeKept(kept));
  EXPECT_EQ(file->freeRuns(), (std::vector<FreeRun>{{2, old.block}}));
  // The run goes to one memo, and the next memo of its size to the end.
  const Memo c = put(2 * 64, 'c'), d = put(2 * 64, 'd');
  EXPECT_EQ(c.value().block, old.block);
  EXPECT_NE(d.value().block, old.block);
  EXPECT_EQ(*file->readStored(b.value(), 65518), std::vector<uint8_t>(64, 'b'));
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

// A length or block that the file contradicts is reported on reading, and a
// write through it writes nothing: freeing by a damaged length would free the
// memos of every record behind it.
TEST_F(ZmtFileTest, LengthsTheFileContradictsAreRefused) {
  Memo m = put(100);
  std::vector<Memo> behind;
  for (int i = 0; i < 20; ++i) behind.push_back(put(70, char('a' + i)));
  ZmtField huge = m.value();
  huge.length = 1 << 20;
  EXPECT_EQ(errorOf([&] { file->readStored(huge, 65518); }), 2250);
  EXPECT_EQ(errorOf([&] { file->binaryLength(huge); }), 2250);
  huge.block = 0x7FFFFFFF;
  EXPECT_EQ(errorOf([&] { file->readStored(huge, 65518); }), 2250);
  const std::vector<uint8_t> before = storage.bytes;
  for (const uint32_t length : {1u << 20, 0xFFFFFFFFu}) {
    writeZmtField(m.field.data(), {1, length, 8});
    EXPECT_EQ(errorOf([&] { file->write(m.field.data(), {}, textOf("x"), 1, nullptr); }), 900) << length;
    EXPECT_EQ(errorOf([&] { file->write(m.field.data(), {}, {}, 1, nullptr); }), 900) << length;
    EXPECT_EQ(storage.bytes, before);
    EXPECT_TRUE(file->freeRuns().empty());
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(*file->readStored(behind[size_t(i)].value(), 65518), std::vector<uint8_t>(70, uint8_t('a' + i)));
}

// The used area ends where the file ends: a header end block below it would
// hand out blocks that hold memos, one far beyond it would grow the file by
// gigabytes.
TEST_F(ZmtFileTest, NewMemosGoWhereTheFileEnds) {
  const Memo a = put(100), b = put(200);
  for (const uint32_t end : {0u, 1u, 9u, 0x00FFFFFFu, 0xFFFFFFFFu}) {
    os::store_le32(&storage.bytes[0], end);
    const size_t size = storage.bytes.size();
    ZmtFile reopened(storage, false, "t.zmt");
    Memo c;
    ASSERT_TRUE(reopened.write(c.field.data(), {}, textOf("new"), 1, nullptr));
    EXPECT_EQ(uint64_t(c.value().block) * 64, (size + 63) / 64 * 64) << end;
    reopened.writeHeader(false);
  }
  EXPECT_EQ(*file->readStored(a.value(), 65518), std::vector<uint8_t>(100, 'x'));
  EXPECT_EQ(*file->readStored(b.value(), 65518), std::vector<uint8_t>(200, 'x'));
}

TEST(ZmtBlockSize, SizesThatOverlapTheHeaderAreRefused) {
  for (uint32_t size : {0u, 100u, 300u, 0x10000u, 0xFFFFFFFFu}) {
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
