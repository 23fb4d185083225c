/*
 * Tests numberTextToKey, which turns text into the key doubleToKey gives the same value, and
 * returns false when it does not read the text. It accepts leading spaces, an optional minus,
 * digits, and an optional fraction with digits on both sides of the point. It accepts 15 digits
 * but not 16, and refuses any other form, such as exponents, signs other than minus, trailing
 * spaces or an embedded NUL.
 */
#include "core/index/number_text_key.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "core/index/key_encoding.h"

namespace mxe::index {
namespace {

TEST(IndexNumberTextKey, ReadsTheUsualFormAndLeavesEveryOtherToTheGeneralConversion) {
  struct Case {
    std::string text;
    std::optional<double> value;  // none: not read
  } cases[] = {
      {"      123.45", 123.45},
      {"        0.10", 0.1},
      {"   -1234.5", -1234.5},
      {"  -0.00", -0.0},
      {"42", 42.0},
      {"                 7.25", 7.25},
      {"999999999999999", 999999999999999.0},
      {"0.00000000000001", 1e-14},
      {"123456789.012345", 123456789.012345},
      {"", std::nullopt},
      {"     ", std::nullopt},
      {"                    ", std::nullopt},
      {"           -", std::nullopt},
      {"1.", std::nullopt},
      {".5", std::nullopt},
      {"+5", std::nullopt},
      {"5  ", std::nullopt},
      {"1e5", std::nullopt},
      {"1,5", std::nullopt},
      {"- 5", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1234567890123456", std::nullopt},
      {std::string("12\0", 3), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    std::array<uint8_t, 8> key{}, want{};
    // The key is compared only when the text was read; otherwise it stays as set.
    const bool read = numberTextToKey(key.data(), reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size());
    ASSERT_EQ(read, c.value.has_value());
    if (!read) continue;
    // "-0.00" reads as -0.0, whose key is that of 0.0.
    doubleToKey(want.data(), *c.value);
    EXPECT_EQ(key, want);
  }
}

}  // namespace
}  // namespace mxe::index
