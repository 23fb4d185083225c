/*
 * Builds small code blocks in the evaluator's format and runs them. Each block is a header (an
 * empty source text, then the compile area word), then instructions, then an end word.
 * evaluateFragment first reads a lone number or short text constant straight from its instruction.
 * Any other fragment is wrapped by fragmentBlock, executed, and its result converted by the
 * reported type. textOperatorHolds pushes two text constants and an operator row, runs the block
 * and reads a logical result.
 */
#include "query/code_fragment.h"

#include <algorithm>
#include <cstring>

#include "expr/code_block.h"
#include "expr/expression_table.h"

namespace mxe::driver {

namespace {

void writeText(expr::CodeWriter& writer, std::string_view text) {
  writer.word(expr::kRowCharConstant);
  // Text longer than 0x7FFF bytes is cut to that length, so the length word stays a positive
  // int16; 40000 bytes become 32767.
  writer.word(int16_t(std::min<size_t>(text.size(), 0x7FFF)));
  writer.text(text.substr(0, 0x7FFF));
}

std::vector<uint8_t> finish(expr::CodeWriter& writer) {
  writer.word(expr::kEndOfCode);
  return std::move(writer.bytes);
}

// `room`: the bytes of code that will follow, reserved with the header's.
expr::CodeWriter header(uint16_t compileArea, size_t room) {
  // No source text: an empty text with its zero byte.
  expr::CodeWriter writer;
  // The 7 header bytes are the text op word, its length word, the one zero byte and the area word;
  // the 2 extra bytes hold the end word.
  writer.bytes.reserve(7 + room + 2);
  writer.word(expr::kRowCharConstant);
  writer.word(1);
  writer.text(std::string_view("\0", 1));
  writer.word(int16_t(compileArea));
  return writer;
}

// The value of a fragment that is one number or short text constant, read
// from its instruction as the evaluator would read it; nothing for any
// other fragment.
std::optional<expr::ExprValue> loneConstant(const uint8_t* begin, const uint8_t* end) {
  constexpr size_t kShortText = 4096;  // always fits the evaluator's scratch buffer
  // Only a span that is exactly one whole instruction qualifies; a span shorter than one word, or
  // one with code after the first instruction, goes to the evaluator.
  if (end - begin < 2 || expr::instructionSize(begin) != size_t(end - begin)) return std::nullopt;
  const int16_t op = expr::loadWord(begin);
  expr::ExprValue value;
  if (op == expr::kRowNumberConstant) {
    value.type = 'N';
    value.number = expr::loadDouble(begin + 2);
    return value;
  }
  // Text data starts 4 bytes in, after the op word and the length word.
  if (op == expr::kRowCharConstant && size_t(end - begin) - 4 < kShortText) {
    value.type = 'C';
    value.text.assign(reinterpret_cast<const char*>(begin + 4), size_t(end - begin) - 4);
    return value;
  }
  return std::nullopt;
}

}  // namespace

std::vector<uint8_t> fragmentBlock(uint16_t compileArea, const uint8_t* begin, const uint8_t* end) {
  expr::CodeWriter writer = header(compileArea, size_t(end - begin));
  writer.bytes.insert(writer.bytes.end(), begin, end);
  return finish(writer);
}

std::optional<expr::ExprValue> evaluateFragment(TASKSTATE* task, uint16_t compileArea, const uint8_t* begin,
                                                const uint8_t* end) {
  if (std::optional<expr::ExprValue> constant = loneConstant(begin, end)) return constant;
  const std::vector<uint8_t> block = fragmentBlock(compileArea, begin, end);
  const uint8_t* result = expr::exprExecute(task, block.data());
  if (!result) return std::nullopt;
  expr::ExprValue value;
  value.type = expr::exprResultType(task);
  // A negative reported length is taken as 0.
  const size_t length = size_t(std::max(expr::exprResultLength(task), 0));
  switch (value.type) {
    // A logical result is read as a 32-bit integer, and any nonzero value counts as true.
    case 'L': {
      int32_t v = 0;
      std::memcpy(&v, result, sizeof v);
      value.logical = v != 0;
      break;
    }
    case 'N':
    case 'd':
      std::memcpy(&value.number, result, sizeof value.number);
      break;
    // Every other type is copied as text of the reported length.
    default:
      value.text.assign(reinterpret_cast<const char*>(result), length);
  }
  return value;
}

bool textOperatorHolds(TASKSTATE* task, uint16_t compileArea, int16_t row, std::string_view left,
                       std::string_view right) {
  // Each text needs 4 bytes (op word and length word) plus its bytes, and the row word adds 2.
  expr::CodeWriter writer = header(compileArea, 4 + left.size() + 4 + right.size() + 2);
  writeText(writer, left);
  writeText(writer, right);
  writer.word(row);
  const std::vector<uint8_t> block = finish(writer);
  const uint8_t* result = expr::exprExecute(task, block.data());
  // A failed run and a non-logical result both give false.
  if (!result || expr::exprResultType(task) != 'L') return false;
  int32_t v = 0;
  std::memcpy(&v, result, sizeof v);
  return v != 0;
}

}  // namespace mxe::driver
