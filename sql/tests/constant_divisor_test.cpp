// Quotients and remainders by a divisor worked out once agree with the
// division instruction: for divisors of every size and sign, at the
// dividends where rounding or sign could go wrong, and at a spread of others.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "constant_divisor.h"

namespace mxesql {
namespace {

TEST(ConstantDivisor, AgreesWithTheDivisionInstruction) {
  const std::vector<int32_t> divisors = {1,     2,       3,         7,          10,         -10,       -2,
                                         -3,    641,     65536,     -65536,     48271,      1000000007,
                                         1 << 30, -(1 << 30), std::numeric_limits<int32_t>::max(),
                                         -std::numeric_limits<int32_t>::max()};
  std::mt19937 random(20261214);
  for (const int32_t d : divisors) {
    const ConstantDivisor divisor(d);
    std::vector<int64_t> dividends = {0, 1, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    // Either side of multiples of the divisor, near zero and near the ends.
    for (const int64_t base : {int64_t{0}, int64_t{d} * 1000, int64_t{std::numeric_limits<int32_t>::max() / d} * d})
      for (const int64_t delta : {int64_t{-1}, int64_t{0}, int64_t{1}})
        for (const int64_t sign : {int64_t{1}, int64_t{-1}}) dividends.push_back(sign * (base + delta));
    for (int i = 0; i < 20000; ++i) dividends.push_back(static_cast<int32_t>(random()));
    for (const int64_t wide : dividends) {
      if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) continue;
      const auto a = static_cast<int32_t>(wide);
      ASSERT_EQ(divisor.Quotient(a), a / d) << a << " DIV " << d;
      ASSERT_EQ(divisor.Remainder(a), a % d) << a << " MOD " << d;
    }
  }
}

}  // namespace
}  // namespace mxesql
