#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "records/record_copy.h"

namespace mxe::driver {
namespace {

// Every length, short records copied as overlapping words among them, gives
// exactly the source's bytes and touches nothing around them.
TEST(DriverRecordCopy, CopiesExactlyTheRecordsBytes) {
  for (size_t length = 0; length <= 70; ++length) {
    std::vector<uint8_t> from(length + 2), to(length + 2, 0xEE);
    for (size_t i = 0; i < from.size(); ++i) from[i] = uint8_t(i * 7 + 1);
    copyRecordImage(to.data() + 1, from.data() + 1, length);
    EXPECT_EQ(to.front(), 0xEE) << length;
    EXPECT_EQ(to.back(), 0xEE) << length;
    EXPECT_TRUE(std::equal(to.begin() + 1, to.end() - 1, from.begin() + 1)) << length;
  }
}

}  // namespace
}  // namespace mxe::driver
