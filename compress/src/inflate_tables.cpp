#include "inflate_tables.h"

#include <bit>
#include <cstring>

namespace mxezip::inflate_tables {
namespace {

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Templates carry the extra-bit count where the finished entry has the code
// bits; symbols the format leaves unused are invalid.
struct Templates {
  uint32_t litLen[288];
  uint32_t dist[32];
  uint32_t precode[19];
  constexpr Templates() : litLen(), dist(), precode() {
    for (int s = 0; s < 288; ++s)
      litLen[s] = s < 256    ? kLiteral | uint32_t(s) << 16
                  : s == 256 ? kEndOfBlock
                  : s < 286  ? uint32_t(kLengthBase[s - 257]) << 16 | uint32_t(kLengthExtra[s - 257]) << 8
                             : kInvalid;
    for (int s = 0; s < 32; ++s)
      dist[s] = s < 30 ? uint32_t(kDistBase[s]) << 16 | uint32_t(kDistExtra[s]) << 8 : kInvalid;
    for (int s = 0; s < 19; ++s) precode[s] = uint32_t(s) << 16;
  }
};
constexpr Templates kTemplates;

struct Shape {
  int mainBits;
  size_t capacity;
  const uint32_t* templates;
  bool allowsIncomplete;
};

Shape shapeOf(CodeKind kind) {
  switch (kind) {
    case CodeKind::LitLen: return {kLitLenBits, kLitLenTableSize, kTemplates.litLen, true};
    case CodeKind::Dist: return {kDistBits, kDistTableSize, kTemplates.dist, true};
    case CodeKind::Precode: break;
  }
  return {kPrecodeBits, kPrecodeTableSize, kTemplates.precode, false};
}

// A template finished for a code of `len` bits (in its table level).
inline uint32_t finishedEntry(uint32_t templ, int len) {
  return (templ & 0xFFFFF000u) | uint32_t(len) << 8 | (uint32_t(len) + ((templ >> 8) & 15));
}

// The canonical code after `code` (both bit-reversed, as the stream sends
// them): the highest 0 bit becomes 1 and the 1 bits above it 0.
inline uint32_t nextCode(uint32_t code, int len) {
  const uint32_t bit = std::bit_floor(code ^ ((1u << len) - 1));
  return (code & (bit - 1)) | bit;
}

// The one-bit code (or none) an incomplete set may be: code 0 decodes, code 1
// is invalid.
void buildSingle(const Shape& shape, const uint8_t* lens, int n, uint32_t* table) {
  const size_t mainSize = size_t(1) << shape.mainBits;
  for (size_t i = 0; i < mainSize; ++i) table[i] = kInvalid;
  for (int s = 0; s < n; ++s)
    if (lens[s] == 1)
      for (size_t i = 0; i < mainSize; i += 2) table[i] = finishedEntry(shape.templates[s], 1);
}

}  // namespace

bool buildTable(CodeKind kind, const uint8_t* lens, int n, uint32_t* table) {
  const Shape shape = shapeOf(kind);
  uint16_t count[16] = {};
  for (int i = 0; i < n; ++i) count[lens[i]]++;
  count[0] = 0;
  int left = 1, maxLen = 0;
  for (int len = 1; len <= 15; ++len) {
    left = (left << 1) - count[len];
    if (left < 0) return false;  // over-subscribed
    if (count[len]) maxLen = len;
  }
  if (left > 0) {
    if (!shape.allowsIncomplete || maxLen > 1) return false;
    buildSingle(shape, lens, n, table);
    return true;
  }

  // The symbols in the order their codes are handed out: by length, then by symbol.
  uint16_t offset[16] = {};
  for (int len = 1; len < 15; ++len) offset[len + 1] = uint16_t(offset[len] + count[len]);
  uint16_t sorted[288];
  for (int s = 0; s < n; ++s)
    if (lens[s]) sorted[offset[lens[s]]++] = uint16_t(s);
  const uint16_t* sym = sorted;

  // Codes that fit the main table fill it shortest first; the part filled so
  // far is copied whole before codes one bit longer go in, which repeats
  // each shorter code at every index whose low bits are that code.
  const int mainBits = shape.mainBits;
  const size_t mainSize = size_t(1) << mainBits;
  int len = 1;
  while (count[len] == 0) ++len;
  if (len > mainBits) return false;  // a complete code that cannot fit the main table: not a real code set
  uint32_t code = 0;
  size_t filled = size_t(1) << len;
  for (;; ++len) {
    for (unsigned k = count[len]; k > 0; --k) {
      table[code] = finishedEntry(shape.templates[*sym++], len);
      if (code == (1u << len) - 1) {  // the last code
        for (; filled < mainSize; filled <<= 1) std::memcpy(table + filled, table, filled * sizeof *table);
        return true;
      }
      code = nextCode(code, len);
    }
    if (len == mainBits) break;
    std::memcpy(table + filled, table, filled * sizeof *table);
    filled <<= 1;
  }

  // Longer codes go to sub-tables, one for each main-table index they start
  // with, sized so that the codes that share it fill it exactly.
  do ++len;
  while (count[len] == 0);
  const uint32_t mainMask = uint32_t(mainSize - 1);
  size_t used = mainSize, subStart = 0;
  uint32_t prefix = UINT32_MAX;
  for (;;) {
    if ((code & mainMask) != prefix) {
      prefix = code & mainMask;
      subStart = used;
      int subBits = len - mainBits;
      unsigned space = count[len];
      while (space < (1u << subBits) && mainBits + subBits < 15) {
        ++subBits;
        space = (space << 1) + count[mainBits + subBits];
      }
      used = subStart + (size_t(1) << subBits);
      if (used > shape.capacity) return false;
      table[prefix] = kSubtable | uint32_t(subStart) << 16 | uint32_t(subBits) << 8 | uint32_t(mainBits);
    }
    const uint32_t entry = finishedEntry(shape.templates[*sym++], len - mainBits);
    const size_t step = size_t(1) << (len - mainBits);
    for (size_t i = subStart + (code >> mainBits); i < used; i += step) table[i] = entry;
    if (code == (1u << len) - 1) return true;
    code = nextCode(code, len);
    if (--count[len] == 0) {
      do ++len;
      while (count[len] == 0);
    }
  }
}

namespace {

BlockTables buildFixedTables() {
  BlockTables t;
  uint8_t lens[288];
  for (int i = 0; i < 288; ++i) lens[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  buildTable(CodeKind::LitLen, lens, 288, t.litLen);
  uint8_t d[32];
  for (int i = 0; i < 32; ++i) d[i] = 5;
  buildTable(CodeKind::Dist, d, 32, t.dist);
  return t;
}

}  // namespace

const BlockTables& fixedTables() {
  static const BlockTables t = buildFixedTables();
  return t;
}

}  // namespace mxezip::inflate_tables
