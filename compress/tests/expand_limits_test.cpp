// Archives that state more than they hold, or that expand the same bytes
// again and again, must fail before the library allocates or writes much:
// the largest single allocation during such a call is watched.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "buffer_codecs.h"
#include "memory_stream.h"
#include "os/endian.h"
#include "os/ini_file.h"
#include "settings.h"
#include "test_data.h"
#include "zip_errors.h"
#include "zip_records.h"

namespace {

std::atomic<bool> watching{false};
std::atomic<size_t> largestAllocation{0};

void* allocate(size_t n) {
  if (watching.load(std::memory_order_relaxed)) {
    size_t seen = largestAllocation.load();
    while (n > seen && !largestAllocation.compare_exchange_weak(seen, n)) {
    }
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

using namespace compress_test;

// Runs `body` and returns the largest single allocation made meanwhile.
template <typename Body>
size_t largestDuring(Body body) {
  largestAllocation = 0;
  watching = true;
  body();
  watching = false;
  return largestAllocation;
}

size_t centralOffset(const std::vector<uint8_t>& a) { return os::load_le32(&a[a.size() - 22 + 16]); }

TEST(ExpandLimits, SmallArchiveStatingAGigabyteFailsBeforeAnyLargeAllocation) {
  // 126 bytes: a deflated entry of a few bytes that says it expands to 1 GiB.
  std::vector<uint8_t> a = PackStreamEntry(reinterpret_cast<const uint8_t*>("aaaaaaaaaaaaaaaaaaaaaaa"), 23, "Quorbin", 6);
  ASSERT_EQ(os::load_le16(&a[8]), 8);
  const uint32_t gib = 1u << 30;
  os::store_le32(&a[22], gib);
  os::store_le32(&a[centralOffset(a) + 24], gib);
  ASSERT_LT(a.size(), 130u);

  CallResult r;
  const size_t largest = largestDuring([&] { r = uncompressBytes(a); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.kind, "EBadZipFile");
  EXPECT_NE(r.message.find("compressed bytes can hold"), std::string::npos) << r.message;
  EXPECT_TRUE(r.bytes.empty());
  EXPECT_LT(largest, size_t(1) << 20);
}

TEST(ExpandLimits, StatedSizesBeyondTheCapFailBeforeExpanding) {
  // Real data that do expand to 4 MB, stated honestly, against a 1 MB cap.
  const std::vector<uint8_t> zeros(4u << 20, 0);
  const std::vector<uint8_t> a = PackStreamEntry(zeros.data(), zeros.size(), "Quorbin", 9);
  std::vector<uint8_t> out;
  size_t largest = 0;
  try {
    largest = largestDuring([&] { UnpackEntriesToBuffer(a, "*", 1u << 20, out); });
    ADD_FAILURE() << "no error";
  } catch (const mxezip::EZipLimitExceeded&) {
  }
  EXPECT_TRUE(out.empty());
  EXPECT_LT(largest, size_t(1) << 20);
}

// Local headers back to back, then one deflate stream: every entry's data
// run over the headers after it to the same stream, so each entry would
// expand it again.
std::vector<uint8_t> overlappingEntries(size_t count, const std::vector<uint8_t>& stream, uint32_t crc,
                                        uint32_t expanded) {
  const std::string name = "Quorbin";
  const size_t header = 30 + name.size();
  std::vector<uint8_t> out;
  std::vector<mxezip::TZipHeaderInfo> entries;
  for (size_t i = 0; i < count; ++i) {
    mxezip::TZipHeaderInfo e;
    e.FileName = name;
    e.Crc32 = crc;
    e.CompressedSize = uint32_t((count - i - 1) * header + stream.size());
    e.UncompressedSize = expanded;
    e.LocalHeaderOffset = uint32_t(out.size());
    mxezip::appendLocalHeader(out, e, name);
    entries.push_back(e);
  }
  out.insert(out.end(), stream.begin(), stream.end());
  mxezip::TEndCentral end;
  end.CentralOffset = uint32_t(out.size());
  for (const auto& e : entries) mxezip::appendCentralEntry(out, e, name);
  end.CentralSize = uint32_t(out.size() - end.CentralOffset);
  end.EntriesThisDisk = end.TotalEntries = uint16_t(count);
  mxezip::appendEndRecord(out, end);
  return out;
}

TEST(ExpandLimits, OverlappingEntriesAreRefusedBeforeAnyIsExpanded) {
  const std::vector<uint8_t> zeros(1u << 20, 0);
  const std::vector<uint8_t> one = PackStreamEntry(zeros.data(), zeros.size(), "Quorbin", 9);
  const size_t data = 30 + 7;
  const std::vector<uint8_t> stream(one.begin() + long(data), one.begin() + long(centralOffset(one)));
  const std::vector<uint8_t> a = overlappingEntries(1000, stream, os::load_le32(&one[14]), uint32_t(zeros.size()));

  CallResult r;
  const size_t largest = largestDuring([&] { r = uncompressBytes(a); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.kind, "EBadZipFile");
  EXPECT_NE(r.message.find("overlap"), std::string::npos) << r.message;
  EXPECT_TRUE(r.bytes.empty());
  EXPECT_LT(largest, size_t(1) << 20);
}

TEST(ExpandLimits, TheCapComesFromTheIniFileOrItsDefault) {
  struct Case {
    const char* ini;
    uint64_t limit;
  };
  const Case cases[] = {
      {"", mxezip::kDefaultExpandLimit},
      {"[Limits]\nExpandLimit=5000\n", 5000},
      {"[limits]\r\nexpandlimit = 8589934592\r\n", 8589934592ull},
      {"[Limits]\nExpandLimit=0\n", mxezip::kDefaultExpandLimit},
      {"[Limits]\nExpandLimit=12 MB\n", mxezip::kDefaultExpandLimit},
      {"[Limits]\nExpandLimit=-1\n", mxezip::kDefaultExpandLimit},
      {"[Other]\nExpandLimit=5000\n", mxezip::kDefaultExpandLimit},
  };
  for (const Case& c : cases) EXPECT_EQ(mxezip::expandLimitFrom(os::IniFile::parse(c.ini)), c.limit) << c.ini;
  EXPECT_EQ(mxezip::kDefaultExpandLimit, uint64_t(1) << 30);
}

}  // namespace
