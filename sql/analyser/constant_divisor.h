// Whole-number quotient and remainder by a divisor that stays the same for
// every row (ID MOD 10, QTY DIV 4): a multiplication by a reciprocal worked
// out once, exact for every 32-bit dividend, instead of a division
// instruction per row, which takes tens of cycles and is the slowest step of
// such a condition. The results are C++'s: the quotient rounds towards zero
// and the remainder takes the dividend's sign.
#pragma once

#include <cstdint>

namespace mxesql {

class ConstantDivisor {
 public:
  ConstantDivisor() = default;
  // A divisor that Takes: not 0, which has no quotient, nor -1, whose
  // quotient of the smallest number does not fit, nor the smallest number,
  // whose magnitude does not fit.
  explicit ConstantDivisor(int32_t divisor)
      : magnitude_(divisor < 0 ? 0u - static_cast<uint32_t>(divisor) : static_cast<uint32_t>(divisor)),
        negative_(divisor < 0),
        // ceil(2^64 / |divisor|): with it the top 64 bits of a 128-bit
        // product give the quotient and the fraction part the remainder
        // (Lemire, Kaser and Kurz, "Faster remainder by direct computation").
        reciprocal_(UINT64_MAX / magnitude_ + 1) {}

  static bool Takes(int32_t divisor) { return divisor != 0 && divisor != -1 && divisor != INT32_MIN; }

  int32_t Quotient(int32_t dividend) const {
    // |divisor| = 1 has no reciprocal in 64 bits: the quotient is the dividend.
    const uint32_t q = magnitude_ == 1 ? magnitudeOf(dividend) : high(reciprocal_, magnitudeOf(dividend));
    return (dividend < 0) != negative_ ? static_cast<int32_t>(0u - q) : static_cast<int32_t>(q);
  }
  int32_t Remainder(int32_t dividend) const {
    const uint32_t r = high(reciprocal_ * magnitudeOf(dividend), magnitude_);
    return dividend < 0 ? static_cast<int32_t>(0u - r) : static_cast<int32_t>(r);
  }

 private:
  static uint32_t magnitudeOf(int32_t value) {
    return value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  }
  static uint32_t high(uint64_t a, uint64_t b) {
    return static_cast<uint32_t>((static_cast<unsigned __int128>(a) * b) >> 64);
  }

  uint32_t magnitude_ = 1;
  bool negative_ = false;
  uint64_t reciprocal_ = 0;
};

}  // namespace mxesql
