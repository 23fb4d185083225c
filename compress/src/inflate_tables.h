// Decode tables for inflate: one lookup of the next bits gives a symbol, how
// many bits it takes together with its extra bits, and what it stands for.
// The builder refuses over-subscribed code sets and incomplete ones, except
// the single one-bit code (or none) that the format allows for literals/lengths
// and distances.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mxezip::inflate_tables {

// An entry: value << 16 | flags | code bits << 8 | bits to take.
// The bits to take are the code's and, for a length or a distance, its extra
// bits, so that one shift takes both; the extra bits' value is then read from
// the bits as they were before (see extraBits). A literal has the top bit, so
// that a sign test finds it. A link to a sub-table holds the sub-table's start,
// its index bits in place of the code bits, and the main table's bits.
constexpr uint32_t kLiteral = 0x80000000;
constexpr uint32_t kExceptional = 0x8000;
constexpr uint32_t kSubtableBit = 0x4000;
constexpr uint32_t kEndOfBlockBit = 0x2000;
constexpr uint32_t kSubtable = kSubtableBit | kExceptional;
constexpr uint32_t kEndOfBlock = kEndOfBlockBit | kExceptional;
constexpr uint32_t kInvalid = kExceptional;

inline bool isLiteral(uint32_t e) { return int32_t(e) < 0; }
inline uint32_t bitsToTake(uint32_t e) { return e & 0xFF; }
inline uint32_t codeBits(uint32_t e) { return (e >> 8) & 15; }
inline uint32_t valueOf(uint32_t e) { return (e >> 16) & 0x7FFF; }
// The extra bits of a length or distance entry, from the bits before it was taken.
inline uint32_t extraBits(uint64_t before, uint32_t e) {
  return uint32_t((before & ((uint64_t(1) << bitsToTake(e)) - 1)) >> codeBits(e));
}
// The entry a sub-table link leads to, for the bits after the main table's.
inline uint32_t subtableEntry(const uint32_t* table, uint32_t link, uint64_t bits) {
  return table[valueOf(link) + (bits & ((1u << codeBits(link)) - 1))];
}

constexpr int kLitLenBits = 11;
constexpr int kDistBits = 8;
constexpr int kPrecodeBits = 7;
// The main table and room for the largest set of sub-tables a code of at most
// 15 bits can need.
constexpr size_t kLitLenTableSize = (1 << kLitLenBits) + 2048;
constexpr size_t kDistTableSize = (1 << kDistBits) + 1024;
constexpr size_t kPrecodeTableSize = 1 << kPrecodeBits;

enum class CodeKind { LitLen, Dist, Precode };

// Builds the table for the code lengths lens[0, n) of symbols of `kind`.
// False when the lengths do not form a code the format accepts.
bool buildTable(CodeKind kind, const uint8_t* lens, int n, uint32_t* table);

// The tables a Huffman block decodes with, side by side so that one address
// reaches both.
struct BlockTables {
  uint32_t litLen[kLitLenTableSize];
  uint32_t dist[kDistTableSize];
};

// The tables of the fixed code.
const BlockTables& fixedTables();

}  // namespace mxezip::inflate_tables
