#include "core/index/key_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mxe::index {
namespace {

// The scans go eight bytes a step and finish byte by byte: every length
// around the word boundaries, with the difference, the end of the fill run
// or the deciding byte at each place, must give what a byte loop gives.
// The deciding bytes are above 0x7F, so a signed or byte-swapped comparison
// shows.
TEST(IndexKeyBytes, WordScansAgreeWithByteScansAtEveryLengthAndPlace) {
  for (size_t length = 0; length <= 25; ++length) {
    for (size_t at = 0; at <= length; ++at) {
      SCOPED_TRACE("length " + std::to_string(length) + ", place " + std::to_string(at));
      std::vector<uint8_t> a(length + 1, 'k'), b(length + 1, 'k');
      if (at < length) {
        a[at] = 0x90;
        b[at] = 0xA0;
      }
      EXPECT_EQ(firstDifference(a.data(), b.data(), 0, length), at);
      EXPECT_EQ(firstDifference(a.data(), b.data(), at, length), at);
      EXPECT_EQ(compareKeyBytes(a.data(), b.data(), length), at < length ? -1 : 0);
      EXPECT_EQ(compareKeyBytes(b.data(), a.data(), length), at < length ? 1 : 0);

      // A key whose last length - at bytes are the fill, the byte before them not.
      std::vector<uint8_t> key(length, 0xFF);
      for (size_t i = at; i < length; ++i) key[i] = ' ';
      EXPECT_EQ(trailingFill(key.data(), length, ' '), length - at);
      EXPECT_EQ(trailingFill(key.data(), length, 0xFF), at == length ? length : 0);
    }
  }
}

}  // namespace
}  // namespace mxe::index
