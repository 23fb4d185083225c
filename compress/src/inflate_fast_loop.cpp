#include "inflate_fast_loop.h"

#include <cstring>

#include "inflate_tables.h"

namespace mxezip {
namespace {

using namespace inflate_tables;

inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline void store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// The extra bits of a length or distance entry, whose flags are clear; the
// shift counts are taken as bytes, which lets the compiler drop the masks.
inline uint32_t extraOf(uint64_t before, uint32_t e) {
  return uint32_t((before & ((uint64_t(1) << uint8_t(e)) - 1)) >> uint8_t(e >> 8));
}

// For a match of period 1 to 7: the mask of one period's bytes in a word,
// the factor that repeats them across the word without carries, and the
// whole periods one word holds (a step for distance 0 too, which the tables
// never give, so that no loop can stand still).
constexpr uint64_t kPeriodMask[8] = {0,          0xFF,         0xFFFF,         0xFFFFFF,
                                     0xFFFFFFFF, 0xFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFFFFFFFFFF};
constexpr uint64_t kPeriodRepeat[8] = {0,
                                       0x0101010101010101,
                                       0x0001000100010001,
                                       0x0001000001000001,
                                       0x0000000100000001,
                                       0x0000010000000001,
                                       0x0001000000000001,
                                       0x0100000000000001};
constexpr uint8_t kPeriodStep[8] = {8, 8, 8, 6, 8, 5, 6, 7};

// The loop's body, compiled once for every processor and once more for those
// with BMI2, whose shifts and bit extraction take any register and leave the
// flags alone. Bits budget: a refill leaves at least 56 bits; a literal takes
// at most 11 from the main table, a length at most 15 + 5, a distance at
// most 15 + 13, and a lookup needs at most 11.
__attribute__((always_inline)) inline FastLoopEnd fastLoop(FastLoopState& s, const BlockTables& t,
                                                           const uint8_t* inLimit, uint8_t* outLimit,
                                                           const uint8_t* start) {
  constexpr uint64_t kLitMask = (1u << kLitLenBits) - 1;
  constexpr uint64_t kDistMask = (1u << kDistBits) - 1;
  const uint8_t* in = s.in;
  uint8_t* out = s.out;
  uint64_t bits = s.bits;
  // Only the low byte of `left` counts: takes subtract whole entries, whose
  // low byte is the bit count, which saves isolating it.
  uint32_t left = s.left;
  FastLoopEnd end = FastLoopEnd::Room;
  if (in >= inLimit || out >= outLimit) return end;

  // Eight bytes are read and as many whole bytes counted as fit.
#define MXE_REFILL()                     \
  do {                                   \
    bits |= load64(in) << uint8_t(left); \
    in += 7 - ((left >> 3) & 7);         \
    left |= 56;                          \
  } while (0)
#define MXE_TAKE(e)      \
  do {                   \
    bits >>= uint8_t(e); \
    left -= (e);         \
  } while (0)

  MXE_REFILL();
  uint32_t e = t.litLen[bits & kLitMask];
  do {
    uint64_t before = bits;
    MXE_TAKE(e);
    if (isLiteral(e)) {
      // Two more literals fit in the bits at hand, then a third, whose
      // entry is looked up for the next round before the refill.
      uint8_t literal = uint8_t(e >> 16);
      e = t.litLen[bits & kLitMask];
      before = bits;
      MXE_TAKE(e);
      *out++ = literal;
      if (isLiteral(e)) {
        literal = uint8_t(e >> 16);
        e = t.litLen[bits & kLitMask];
        before = bits;
        MXE_TAKE(e);
        *out++ = literal;
        if (isLiteral(e)) {
          literal = uint8_t(e >> 16);
          e = t.litLen[bits & kLitMask];
          MXE_REFILL();
          *out++ = literal;
          continue;
        }
      }
    }
    if (e & kExceptional) [[unlikely]] {
      if (e & kSubtableBit) {
        e = subtableEntry(t.litLen, e, bits);
        before = bits;
        MXE_TAKE(e);
        if (isLiteral(e)) {
          const uint8_t literal = uint8_t(e >> 16);
          e = t.litLen[bits & kLitMask];
          MXE_REFILL();
          *out++ = literal;
          continue;
        }
      }
      if (e & kEndOfBlockBit) {
        end = FastLoopEnd::EndOfBlock;
        break;
      }
      if (e & kExceptional) {
        end = FastLoopEnd::BadLiteralLength;
        break;
      }
    }
    const uint32_t length = (e >> 16) + extraOf(before, e);

    uint32_t d = t.dist[bits & kDistMask];
    if (uint8_t(left) < 28 + kLitLenBits) MXE_REFILL();
    if (d & kExceptional) [[unlikely]] {
      if (d & kSubtableBit) {
        MXE_TAKE(d);
        d = subtableEntry(t.dist, d, bits);
      }
      if (d & kExceptional) {
        end = FastLoopEnd::BadDistanceCode;
        break;
      }
    }
    before = bits;
    MXE_TAKE(d);
    const uint32_t distance = (d >> 16) + extraOf(before, d);
    if (distance > size_t(out - start)) [[unlikely]] {
      end = FastLoopEnd::DistanceTooFarBack;
      break;
    }
    // The next entry and the refill first, so that they overlap the copy.
    e = t.litLen[bits & kLitMask];
    MXE_REFILL();

    const uint8_t* src = out - distance;
    uint8_t* dst = out;
    out += length;
    if (distance >= 8) {
      // Words of eight bytes, each reading only bytes already there; most
      // matches are short, so the first forty go without a loop test. The
      // overrun lands in the margin and is overwritten by what follows.
      store64(dst, load64(src));
      store64(dst + 8, load64(src + 8));
      store64(dst + 16, load64(src + 16));
      store64(dst + 24, load64(src + 24));
      store64(dst + 32, load64(src + 32));
      dst += 40;
      src += 40;
      while (dst < out) {
        store64(dst, load64(src));
        store64(dst + 8, load64(src + 8));
        dst += 16;
        src += 16;
      }
    } else {
      // A period of one to seven bytes: its bytes repeated across a word,
      // stored at steps of whole periods.
      const uint64_t pattern = (load64(src) & kPeriodMask[distance]) * kPeriodRepeat[distance];
      const size_t step = kPeriodStep[distance];
      store64(dst, pattern);
      store64(dst + step, pattern);
      dst += 2 * step;
      while (dst < out) {
        store64(dst, pattern);
        dst += step;
      }
    }
  } while (in < inLimit && out < outLimit);
#undef MXE_TAKE
#undef MXE_REFILL
  s.in = in;
  s.out = out;
  s.bits = bits;
  s.left = uint8_t(left);
  return end;
}

FastLoopEnd decodeFastGeneric(FastLoopState& s, const BlockTables& t, const uint8_t* inLimit, uint8_t* outLimit,
                              const uint8_t* start) {
  return fastLoop(s, t, inLimit, outLimit, start);
}

#if defined(__x86_64__)
__attribute__((target("bmi,bmi2"))) FastLoopEnd decodeFastBmi2(FastLoopState& s, const BlockTables& t,
                                                               const uint8_t* inLimit, uint8_t* outLimit,
                                                               const uint8_t* start) {
  return fastLoop(s, t, inLimit, outLimit, start);
}
#endif

using FastLoopFunction = FastLoopEnd (*)(FastLoopState&, const BlockTables&, const uint8_t*, uint8_t*, const uint8_t*);

FastLoopFunction chooseFastLoop() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("bmi2")) return decodeFastBmi2;
#endif
  return decodeFastGeneric;
}

}  // namespace

FastLoopEnd decodeFast(FastLoopState& s, const BlockTables& t, const uint8_t* inLimit, uint8_t* outLimit,
                       const uint8_t* start) {
  static const FastLoopFunction chosen = chooseFastLoop();
  return chosen(s, t, inLimit, outLimit, start);
}

}  // namespace mxezip
