#include "crc32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace mxezip {
namespace {

// Slicing by eight: eight tables let the loop fold eight bytes per step.
struct Tables {
  std::array<std::array<uint32_t, 256>, 8> t;
  Tables() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
      for (int k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  }
};

const Tables& tables() {
  static const Tables instance;
  return instance;
}

uint32_t crc32Tables(uint32_t c, const uint8_t* p, size_t n) {
  const auto& t = tables().t;
  while (n >= 8) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    lo ^= c;  // little-endian machines only; the build targets x86-64 and arm64 Linux
    c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
        t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  while (n--) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return c;
}

#if defined(__x86_64__)
// Carry-less multiplication folds the data 64 bytes at a time into four
// 128-bit lanes, then the lanes into one; the CRC of the 16 bytes left (with
// the running value already folded in) is the CRC of the whole. The constants
// are x^k mod P for the reflected polynomial: k = 4*128 +- 32 for four lanes,
// 128 +- 32 for one.
__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i load(const uint8_t* q) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// Folds the one lane left in x0 over the rest, 16 bytes at a time, and ends
// with the tables.
__attribute__((target("pclmul,sse4.1"))) uint32_t crc32FoldRest(__m128i x0, const uint8_t* p, size_t n) {
  const __m128i fold1 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  while (n >= 16) {
    x0 = fold(x0, fold1, load(p));
    p += 16;
    n -= 16;
  }
  uint8_t last[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(last), x0);
  return crc32Tables(crc32Tables(0, last, 16), p, n);
}

__attribute__((target("pclmul,sse4.1"))) uint32_t crc32Folded(uint32_t c, const uint8_t* p, size_t n) {
  const __m128i fold4 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i fold1 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(c)));
  __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
  p += 64;
  n -= 64;
  while (n >= 64) {
    x0 = fold(x0, fold4, load(p));
    x1 = fold(x1, fold4, load(p + 16));
    x2 = fold(x2, fold4, load(p + 32));
    x3 = fold(x3, fold4, load(p + 48));
    p += 64;
    n -= 64;
  }
  x0 = fold(x0, fold1, x1);
  x0 = fold(x0, fold1, x2);
  x0 = fold(x0, fold1, x3);
  return crc32FoldRest(x0, p, n);
}

// The same with four 512-bit lanes, 256 bytes a step, where the processor
// multiplies in such lanes (k = 4*512 +- 32); then the lanes fold into one
// and that one's four parts into one.
#define MXE_CRC512 "avx512f,avx512vl,vpclmulqdq,pclmul,sse4.1"
__attribute__((target(MXE_CRC512))) inline __m512i fold512(__m512i x, __m512i k, __m512i next) {
  const __m512i lo = _mm512_clmulepi64_epi128(x, k, 0x00);
  const __m512i hi = _mm512_clmulepi64_epi128(x, k, 0x11);
  return _mm512_ternarylogic_epi64(lo, hi, next, 0x96);  // three-way exclusive or
}

__attribute__((target(MXE_CRC512))) uint32_t crc32Folded512(uint32_t c, const uint8_t* p, size_t n) {
  const __m512i fold16 = _mm512_set_epi64(0x1322d1430, 0x11542778a, 0x1322d1430, 0x11542778a, 0x1322d1430,
                                          0x11542778a, 0x1322d1430, 0x11542778a);
  const __m512i fold4 = _mm512_set_epi64(0x1c6e41596, 0x154442bd4, 0x1c6e41596, 0x154442bd4, 0x1c6e41596,
                                         0x154442bd4, 0x1c6e41596, 0x154442bd4);
  const __m128i fold1 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  __m512i x0 = _mm512_xor_si512(_mm512_loadu_si512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(int(c))));
  __m512i x1 = _mm512_loadu_si512(p + 64), x2 = _mm512_loadu_si512(p + 128), x3 = _mm512_loadu_si512(p + 192);
  p += 256;
  n -= 256;
  while (n >= 256) {
    x0 = fold512(x0, fold16, _mm512_loadu_si512(p));
    x1 = fold512(x1, fold16, _mm512_loadu_si512(p + 64));
    x2 = fold512(x2, fold16, _mm512_loadu_si512(p + 128));
    x3 = fold512(x3, fold16, _mm512_loadu_si512(p + 192));
    p += 256;
    n -= 256;
  }
  x0 = fold512(x0, fold4, x1);
  x0 = fold512(x0, fold4, x2);
  x0 = fold512(x0, fold4, x3);
  // The masked extractions spare the compiler's warning about undefined upper lanes.
  __m128i y = _mm512_maskz_extracti32x4_epi32(0xF, x0, 0);
  y = fold(y, fold1, _mm512_maskz_extracti32x4_epi32(0xF, x0, 1));
  y = fold(y, fold1, _mm512_maskz_extracti32x4_epi32(0xF, x0, 2));
  y = fold(y, fold1, _mm512_maskz_extracti32x4_epi32(0xF, x0, 3));
  return crc32FoldRest(y, p, n);
}
#undef MXE_CRC512

bool hasWideCarrylessMultiply() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                          __builtin_cpu_supports("vpclmulqdq");
  return has;
}

bool hasCarrylessMultiply() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}
#endif

}  // namespace

const uint32_t* crc32Table() { return tables().t[0].data(); }

uint32_t crc32Update(uint32_t c, const uint8_t* p, size_t n) {
#if defined(__x86_64__)
  if (n >= 1024 && hasCarrylessMultiply() && hasWideCarrylessMultiply()) return crc32Folded512(c, p, n);
  if (n >= 64 && hasCarrylessMultiply()) return crc32Folded(c, p, n);
#endif
  return crc32Tables(c, p, n);
}

}  // namespace mxezip
