// The CRC of every length and alignment, and of pieces continued one after
// another, against zlib's: each of the table, 128-bit and 512-bit folding
// paths and the seams between them.
#include "crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "test_data.h"

namespace {

uint32_t zlibCrc(const uint8_t* p, size_t n) { return uint32_t(crc32(crc32(0, nullptr, 0), p, uInt(n))); }

TEST(Crc32, MatchesZlibAtEveryLengthAndAlignment) {
  const std::vector<uint8_t> data = compress_test::randomBytes(300000, 11);
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 1100; ++n) lengths.push_back(n);
  for (size_t n : {4095, 4096, 4097, 65536 + 255, 262144, 262144 + 17, 299000}) lengths.push_back(n);
  for (size_t offset : {0, 1, 7, 63})
    for (size_t n : lengths)
      ASSERT_EQ(mxezip::crc32Of(data.data() + offset, n), zlibCrc(data.data() + offset, n))
          << "length " << n << " at offset " << offset;
}

TEST(Crc32, PiecesContinueTheRunningValue) {
  const std::vector<uint8_t> data = compress_test::randomBytes(200000, 12);
  for (size_t piece : {1, 63, 1000, 1024, 4099, 65536}) {
    uint32_t running = 0xFFFFFFFFu;
    for (size_t at = 0; at < data.size(); at += piece)
      running = mxezip::crc32Update(running, data.data() + at, std::min(piece, data.size() - at));
    EXPECT_EQ(~running, zlibCrc(data.data(), data.size())) << "pieces of " << piece;
  }
}

}  // namespace
