// The code block: 16-bit little-endian words with inline data. It opens with
// the source text as a character constant (opcode 6, length, the text and
// its zero byte) and the compile area's number, then holds the postfix
// program (operands with their inline data, operator and function rows) and
// ends with -1. Field operands carry a 32-bit value: field number (1-based)
// in the low word, area number in the high word.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "os/endian.h"

namespace mxe::driver::expr {

inline constexpr int kMaxCodeBytes = 32622;

inline int16_t loadWord(const uint8_t* p) { return int16_t(os::load_le16(p)); }
inline double loadDouble(const uint8_t* p) {
  const uint64_t bits = os::load_le64(p);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Offset of the compile-area word and of the postfix program.
inline size_t compileAreaOffset(const uint8_t* code) { return 4 + size_t(uint16_t(loadWord(code + 2))); }
inline size_t programOffset(const uint8_t* code) { return compileAreaOffset(code) + 2; }

// Bytes an operand's opcode and inline data take; 2 for operator rows.
inline size_t instructionSize(const uint8_t* at) {
  const int16_t op = loadWord(at);
  if (op >= 0 && op <= 5) return 6;
  if (op == 6) return 4 + size_t(uint16_t(loadWord(at + 2)));
  if (op == 7) return 10;
  return 2;
}

// Appends words and inline data to code under assembly.
struct CodeWriter {
  std::vector<uint8_t> bytes;
  void word(int16_t w) {
    uint8_t b[2];
    os::store_le16(b, uint16_t(w));
    bytes.insert(bytes.end(), b, b + 2);
  }
  void dword(uint32_t v) {
    uint8_t b[4];
    os::store_le32(b, v);
    bytes.insert(bytes.end(), b, b + 4);
  }
  void number(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof v);
    uint8_t b[8];
    os::store_le64(b, bits);
    bytes.insert(bytes.end(), b, b + 8);
  }
  void text(std::string_view t) { bytes.insert(bytes.end(), t.begin(), t.end()); }
};

}  // namespace mxe::driver::expr
