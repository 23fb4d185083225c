// The CDX driver's memo fields through its entry points: the FPT file opened
// with the table or on first use, shared writers that never take the same
// blocks, binary gets bounded by the caller's buffer, and the memo file's
// part in the table's handles and flushes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "test_host.h"

namespace mxe::cdx {
namespace {

constexpr uint16_t kNotes = 2;

class DriverMemo : public ::testing::Test {
 protected:
  void SetUp() override { host.task().memoBlockSize = 64; }

  // NAME C(10), NOTES M: created, closed again.
  std::string createTable(const std::string& name) {
    const std::string path = folder.file(name);
    WORKAREA* area = host.create(path, "MADE", {{"NAME", MXE_VT_STRING, 0, 10, 0}, {"NOTES", MXE_VT_MEMO, 0, 10, 0}});
    EXPECT_NE(area, nullptr);
    if (area) host.dbf().dbfClose(area);
    return path;
  }

  bool putText(WORKAREA* area, const std::string& text) {
    VALUE value{};
    value.type = MXE_VT_MEMO;
    value.data.ptr = const_cast<char*>(text.c_str());
    return host.dbf().dbfPutValue(area, kNotes, &value) == 1;
  }

  std::string text(WORKAREA* area) {
    VALUE value{};
    value.type = MXE_VT_MEMO;
    host.dbf().dbfGetValue(area, kNotes, &value, 0);
    if (!value.data.ptr) return "<none>";
    std::string copy(static_cast<const char*>(value.data.ptr));
    std::free(value.data.ptr);
    return copy;
  }

  test::DriverHost host{"libmxecdx7.so"};
  test::TempFolder folder;
};

TEST_F(DriverMemo, SharedWritersNeverTakeTheSameBlocks) {
  const std::string path = createTable("shared.dbf");
  WORKAREA* a = host.open(path, "A", true);
  WORKAREA* b = host.open(path, "B", true);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->memoOpen, 1);
  ASSERT_EQ(host.dbf().dbfAppend(a, 0), 0);
  ASSERT_EQ(host.dbf().dbfAppend(b, 0), 0);
  // Interleaved appends of memos from both areas, each longer than a block.
  for (int round = 0; round < 5; ++round) {
    ASSERT_TRUE(putText(a, std::string(100 + round, char('a' + round))));
    ASSERT_EQ(host.dbf().dbfFlush(a), 1);
    ASSERT_TRUE(putText(b, std::string(150 + round, char('A' + round))));
    ASSERT_EQ(host.dbf().dbfFlush(b), 1);
  }
  host.dbf().dbfGo(a, 2);
  EXPECT_EQ(text(a), std::string(154, 'E'));
  host.dbf().dbfGo(b, 1);
  EXPECT_EQ(text(b), std::string(104, 'e'));
  EXPECT_TRUE(host.errors.empty());
  host.dbf().dbfClose(a);
  host.dbf().dbfClose(b);
}

TEST_F(DriverMemo, BinaryGetCopiesNoMoreThanTheCallersBuffer) {
  const std::string path = createTable("blob.dbf");
  WORKAREA* area = host.open(path, "BLOB");
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0);
  std::vector<uint8_t> data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
  for (int header = 0; header < 2; ++header) {
    SCOPED_TRACE(header);
    host.task().binaryMemoHeader = header;
    VALUE put{};
    put.type = MXE_VT_BLOB;
    put.data.ptr = data.data();
    put.memoLength = int32_t(data.size());
    ASSERT_EQ(host.dbf().dbfPutValue(area, kNotes, &put), 1);
    VALUE kind{};
    kind.type = MXE_VT_GET;
    host.dbf().dbfGetValue(area, kNotes, &kind, 0);
    // Binary data stays binary without its header too: the memo says it was
    // written so, and a copy must not take it for a text to scramble.
    EXPECT_EQ(kind.type, MXE_VT_BLOB_FILE);
    EXPECT_EQ(kind.memoLength, 300);

    std::vector<uint8_t> buffer(64, 0xEE);
    VALUE get{};
    get.type = MXE_VT_BLOB;
    get.data.ptr = buffer.data();
    get.memoLength = 40;
    host.dbf().dbfGetValue(area, kNotes, &get, 0);
    EXPECT_EQ(get.memoLength, 40);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 40, data.begin()));
    EXPECT_EQ(buffer[40], 0xEE);
  }
  EXPECT_TRUE(host.errors.empty());
  host.dbf().dbfClose(area);
}

TEST_F(DriverMemo, MissingMemoFileOpensTheTableAndIsReportedOnUse) {
  const std::string path = createTable("lost.dbf");
  WORKAREA* area = host.open(path, "LOST");
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0);
  ASSERT_TRUE(putText(area, "text"));
  host.dbf().dbfClose(area);
  std::remove(folder.file("lost.fpt").c_str());

  area = host.open(path, "LOST");
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(host.errors.empty());
  EXPECT_EQ(area->memoOpen, 0);
  host.dbf().dbfGo(area, 1);
  EXPECT_EQ(text(area), "<none>");
  ASSERT_FALSE(host.errors.empty());
  EXPECT_EQ(host.errors.front().number, 1800);
  EXPECT_NE(host.errors.front().text.find("lost.fpt"), std::string::npos);
  // A copy never shares the original's memo blocks, open memo file or not.
  ASSERT_EQ(host.dbf().dbfAppend(area, 1), 0);
  std::vector<uint8_t> record(1 + 10 + 10);
  VALUE image{};
  image.data.ptr = record.data();
  host.dbf().dbfGetValue(area, 0, &image, 0);
  EXPECT_EQ(std::string(record.begin() + 11, record.end()), std::string(10, ' '));
  host.dbf().dbfClose(area);
}

TEST_F(DriverMemo, MemoFileCountsInHandlesAndFlushes) {
  const std::string path = createTable("handles.dbf");
  WORKAREA* area = host.open(path, "H");
  ASSERT_NE(area, nullptr);
  int handles[2] = {};
  host.dbf().dbfHandles(area, handles, 2);
  EXPECT_GT(handles[0], 0);
  EXPECT_GT(handles[1], 0);
  EXPECT_NE(handles[0], handles[1]);
  ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0);
  ASSERT_TRUE(putText(area, std::string(200, 'x')));
  ASSERT_EQ(host.dbf().dbfFlush(area), 1);
  // Exclusive tables write through the block cache: the flush puts the memo on disk.
  VALUE value{};
  EXPECT_EQ(host.dbf().dbfInfo(area, 99, &value), 1);
  EXPECT_EQ(host.dbf().dbfInfo(area, 98, &value), 1);
  EXPECT_EQ(std::filesystem::file_size(folder.file("handles.fpt")), 512u + 8 + 200);
  host.dbf().dbfClose(area);
  EXPECT_TRUE(host.errors.empty());
}

}  // namespace
}  // namespace mxe::cdx
