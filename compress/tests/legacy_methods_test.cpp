// Reduced entries (no independent program writes them any more): a fixture
// whose expansion is worked out by hand, the longest distance of factor 4,
// and damaged data of the older methods.
#include <gtest/gtest.h>

#include "buffer_codecs.h"
#include "legacy_archive.h"
#include "legacy_methods.h"
#include "test_data.h"
#include "zip_errors.h"
#include "zip_reader.h"

using namespace mxezip;
using namespace compress_test;

namespace {

const uint64_t kLimit = uint64_t(1) << 30;

// Follower sets, written for byte values 255 down to 0: a 6-bit count, then the bytes.
void putFollowerSets(BitSink& s, int withSet, const std::vector<uint8_t>& set) {
  for (int x = 255; x >= 0; --x) {
    if (x == withSet) {
      s.put(uint32_t(set.size()), 6);
      for (uint8_t b : set) s.put(b, 8);
    } else {
      s.put(0, 6);
    }
  }
}

TEST(Unreduce, HandCheckedFixture) {
  // Factor 1 (method 2). The set of 'A' holds 'B' alone, so a 'B' after an 'A'
  // costs a 0 flag and a 1-bit index; every other byte follows an empty set
  // and is sent as 8 plain bits.
  BitSink s;
  putFollowerSets(s, 'A', {'B'});
  s.put('A', 8);               // A
  s.put(0, 1), s.put(0, 1);    // B from the set of A
  s.put('A', 8);               // A
  s.put(0, 1), s.put(0, 1);    // B
  s.put(144, 8), s.put(0, 8);  // DLE, 0: a literal 144
  s.put(144, 8);               // DLE: a match follows
  s.put(1, 8);                 // V: length bits 1 -> length 4; distance high bit 0
  s.put(4, 8);                 // Y: distance 4 + 1 = 5 -> copies "ABAB"
  const std::string expected = "ABAB\x90" "ABAB";
  const std::vector<uint8_t> want(expected.begin(), expected.end());

  std::vector<uint8_t> out(want.size());
  EXPECT_EQ(Unreduce(s.bytes().data(), s.bytes().size(), out.data(), out.size(), 1), want.size());
  EXPECT_EQ(out, want);

  std::vector<uint8_t> viaArchive;
  ASSERT_EQ(UnpackEntriesToBuffer(archiveOf(2, 0, s.bytes(), want), "quorbin", kLimit, viaArchive), 1u);
  EXPECT_EQ(viaArchive, want);
}

TEST(Unreduce, FactorFourReachesBack4096Bytes) {
  const std::vector<uint8_t> head = randomBytes(4096, 9);
  BitSink s;
  putFollowerSets(s, -1, {});
  for (uint8_t b : head) {
    s.put(b, 8);
    if (b == 144) s.put(0, 8);  // a literal DLE
  }
  s.put(144, 8);
  s.put(0xFF, 8);  // length bits 15: one more byte of length follows; distance high 15
  s.put(10, 8);    // length 15 + 10 + 3 = 28
  s.put(0xFF, 8);  // distance 15 * 256 + 255 + 1 = 4096
  std::vector<uint8_t> want = head;
  want.insert(want.end(), head.begin(), head.begin() + 28);
  std::vector<uint8_t> out;
  ASSERT_EQ(UnpackEntriesToBuffer(archiveOf(5, 0, s.bytes(), want), "*", kLimit, out), 1u);
  EXPECT_EQ(out, want);
}

TEST(LegacyMethods, TruncatedAndDamagedDataFail) {
  BitSink s;
  putFollowerSets(s, -1, {});
  for (char c : std::string("hello")) s.put(uint8_t(c), 8);
  const std::vector<uint8_t> want{'h', 'e', 'l', 'l', 'o', '!'};  // one byte more than the data hold
  std::vector<uint8_t> out(want.size());
  EXPECT_THROW(Unreduce(s.bytes().data(), s.bytes().size(), out.data(), out.size(), 3), EFatalUnzipError);

  // Shrunk data must start with a literal and may only use defined codes.
  const uint8_t stringFirst[] = {0x01, 0x03};  // 9-bit code 257 first
  EXPECT_THROW(Unshrink(stringFirst, sizeof stringFirst, out.data(), out.size()), EFatalUnzipError);
  BitSink undefined;
  undefined.put('a', 9);
  undefined.put(300, 9);  // far beyond the next free code 257
  EXPECT_THROW(Unshrink(undefined.bytes().data(), undefined.bytes().size(), out.data(), out.size()), EFatalUnzipError);

  // An implode tree description that does not fill its code.
  BitSink tree;
  tree.put(0, 8);           // one byte of description
  tree.put(0x0 << 4 | 5, 8);  // a single code of 6 bits for 64 symbols: too few
  EXPECT_THROW(Explode(tree.bytes().data(), tree.bytes().size(), out.data(), out.size(), 0), EFatalUnzipError);
  // Truncated tree description.
  const uint8_t cut[] = {5};
  EXPECT_THROW(Explode(cut, sizeof cut, out.data(), out.size(), 0), EFatalUnzipError);
}

}  // namespace
