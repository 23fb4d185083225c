#include "query/key_match.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "expr/code_block.h"
#include "expr/expression_table.h"

namespace mxe::driver {

namespace {

using expr::instructionSize;
using expr::loadWord;

bool isField(int16_t op) { return op >= 0 && op <= 5; }

uint16_t fieldNumberAt(const uint8_t* p) { return uint16_t(loadWord(p + 2)); }

// The same instruction: the same row and the same inline data. A field is
// the same field whatever area number its code was compiled with: both codes
// belong to one table.
bool sameInstruction(const uint8_t* a, const uint8_t* b) {
  const int16_t op = loadWord(a);
  if (op != loadWord(b)) return false;
  if (isField(op)) return fieldNumberAt(a) == fieldNumberAt(b);
  const size_t size = instructionSize(a);
  return size == instructionSize(b) && std::memcmp(a + 2, b + 2, size - 2) == 0;
}

// Where `code` goes on after beginning with every instruction of `prefix`;
// null when it does not begin with them.
const uint8_t* afterPrefix(CodeSpan code, CodeSpan prefix) {
  const uint8_t* p = code.begin;
  for (const uint8_t* q = prefix.begin; q < prefix.end; q += instructionSize(q)) {
    if (p >= code.end || !sameInstruction(p, q)) return nullptr;
    p += instructionSize(p);
  }
  return p;
}

bool isTextConcatenation(const expr::ExprEntry& e) { return e.name == "+" && e.resultType == 'C'; }

// True when the value that the instructions before `p` left on the stack
// stays the leading part of the whole key: only a text concatenation may take
// it, as its left operand. LAST + UPPER(FIRST) keeps LAST in front; UPPER(LAST
// + FIRST) and TRIM(LAST) + FIRST do not.
bool leadingValueSurvives(const uint8_t* p, const uint8_t* end) {
  std::vector<bool> leading{true};
  for (; p < end; p += instructionSize(p)) {
    const int16_t op = loadWord(p);
    if (op >= 0 && op <= expr::kRowNumberConstant) {
      leading.push_back(false);
      continue;
    }
    if (op < 0 || op >= expr::kRowCount) return false;
    const expr::ExprEntry& e = expr::exprRow(op).entry;
    const size_t args = size_t(std::max<int8_t>(e.argCount, 0));
    if (leading.size() < args) return false;
    bool carries = false;
    for (size_t i = 0; i < args; ++i) {
      if (!leading[leading.size() - args + i]) continue;
      if (i != 0 || !isTextConcatenation(e)) return false;
      carries = true;
    }
    leading.resize(leading.size() - args);
    leading.push_back(carries);
  }
  return leading.size() == 1 && leading.front();
}

bool keyTypeFits(const DbfOrder& order, char type) {
  switch (type) {
    case 'C': return order.keyType == kKeyCharacter;
    case 'N': return order.keyType == kKeyNumeric;
    case 'd': return order.keyType == kKeyDate;
    case 'L': return order.keyType == kKeyLogical;
    default: return false;
  }
}

uint16_t firstField(CodeSpan span) {
  for (const uint8_t* p = span.begin; p < span.end; p += instructionSize(p))
    if (isField(loadWord(p))) return fieldNumberAt(p);
  return 0;
}

const DbfField* fieldOf(const TableArea& table, const uint8_t* p) {
  const uint16_t n = fieldNumberAt(p);
  return n >= 1 && n <= table.fields.size() ? &table.fields[n - 1] : nullptr;
}

// The widths of the operand's fields and text constants added up: what the
// loose rule takes an operand to cover of a key.
size_t summedWidth(const TableArea& table, CodeSpan span) {
  size_t width = 0;
  for (const uint8_t* p = span.begin; p < span.end; p += instructionSize(p)) {
    const int16_t op = loadWord(p);
    if (isField(op)) {
      if (const DbfField* field = fieldOf(table, p)) width += field->length;
    } else if (op == expr::kRowCharConstant) {
      width += uint16_t(loadWord(p + 2));
    }
  }
  return width;
}

// What the width walk knows of one stacked value.
struct Known {
  std::optional<size_t> width;   // text of a fixed width
  std::optional<double> number;  // numeric constant
};

std::optional<size_t> countOf(const Known& k) {
  if (!k.number || *k.number < 0 || *k.number > 65535) return std::nullopt;
  return size_t(*k.number);
}

// The width of a function's text result from its arguments, when fixed.
std::optional<size_t> resultWidth(std::string_view name, const Known* args, size_t count) {
  if ((name == "UPPER" || name == "LOWER" || name == "OEMUPPER" || name == "OEMLOWER" || name == "DESCEND") &&
      count == 1)
    return args[0].width;
  if (name == "DTOS" && count == 1) return size_t(8);
  if ((name == "STR" || name == "STRZERO") && count == 3) {
    const auto w = countOf(args[1]);
    return w && *w > 0 ? std::optional<size_t>(std::min<size_t>(*w, 128)) : std::nullopt;
  }
  if ((name == "SPACE" || name == "ZRCHAR") && count == 1) return countOf(args[0]);
  if ((name == "PADL" || name == "PADR" || name == "PADC") && count == 3) return countOf(args[1]);
  if (name == "LEFT" && count == 2 && args[0].width) {
    const auto n = countOf(args[1]);
    return n ? std::optional<size_t>(std::min(*n, *args[0].width)) : std::nullopt;
  }
  if (name == "SUBSTR" && count == 3 && args[0].width && args[1].number) {
    const auto n = countOf(args[2]);
    if (!n) return std::nullopt;
    const size_t w = *args[0].width;
    const double start = *args[1].number - 1;
    const size_t p = start < 0 ? 0 : start > double(w) ? w + 1 : size_t(start);
    if (p > w) return w;  // a start beyond the end gives the text unchanged
    return std::min(*n, w - p);
  }
  if (name == "+" && count == 2 && args[0].width && args[1].width) return *args[0].width + *args[1].width;
  return std::nullopt;
}

}  // namespace

CodeSpan programOf(const uint8_t* code) {
  CodeSpan span;
  span.begin = code + expr::programOffset(code);
  const uint8_t* p = span.begin;
  for (int guard = 0; guard < expr::kMaxCodeBytes && loadWord(p) != expr::kEndOfCode; ++guard) p += instructionSize(p);
  span.end = p;
  return span;
}

size_t fixedWidth(const TableArea& table, CodeSpan operand) {
  std::vector<Known> stack;
  for (const uint8_t* p = operand.begin; p < operand.end; p += instructionSize(p)) {
    const int16_t op = loadWord(p);
    Known k;
    if (op == expr::kRowCharField) {
      const DbfField* field = fieldOf(table, p);
      if (field && field->type == 'C') k.width = field->length;
    } else if (op == expr::kRowCharConstant) {
      k.width = uint16_t(loadWord(p + 2));
    } else if (op == expr::kRowNumberConstant) {
      k.number = expr::loadDouble(p + 2);
    } else if (op > expr::kRowNumberConstant && op < expr::kRowCount) {
      const expr::ExprEntry& e = expr::exprRow(op).entry;
      const size_t args = size_t(std::max<int8_t>(e.argCount, 0));
      if (stack.size() < args) return 0;
      if (e.resultType == 'C') k.width = resultWidth(e.name, stack.data() + stack.size() - args, args);
      stack.resize(stack.size() - args);
    }
    stack.push_back(k);
  }
  return stack.size() == 1 && stack.back().width ? *stack.back().width : 0;
}

KeyMatch matchOrder(const TableArea& table, const DbfOrder& order, CodeSpan operand, char type, bool anyOrder,
                    const MatchRules& rules) {
  if (!order.keyCode || operand.size() == 0) return {};
  if (!anyOrder && (order.unique || order.custom()) && !rules.loose) return {};
  if (!anyOrder && order.forCode && !rules.loose) {
    // Strictly, a FOR order stands for the records its condition holds for.
    const CodeSpan forCode = programOf(order.forCode);
    if (type == 'L' && afterPrefix(forCode, operand) == forCode.end && forCode.size() == operand.size())
      return {true, true, 0};
    return {};
  }
  if (!keyTypeFits(order, type)) return {};
  const CodeSpan key = programOf(order.keyCode);
  const uint8_t* rest = afterPrefix(key, operand);
  const size_t fullWidth = type == 'C' ? order.keyLength : type == 'L' ? 1 : 8;
  if (rest == key.end) {
    // A text key stands for its expression only when every value fills it:
    // a value that varies in length or is cut to the key would compare
    // otherwise than its key does.
    if (type != 'C' || fixedWidth(table, operand) == order.keyLength) return {true, false, fullWidth};
  } else if (rest && type == 'C' && leadingValueSurvives(rest, key.end)) {
    const size_t width = fixedWidth(table, operand);
    if (width > 0 && width <= order.keyLength) return {true, false, width};
  }
  if (rules.loose && firstField(key) != 0 && firstField(key) == firstField(operand)) {
    const size_t width = type == 'C' ? std::min<size_t>(summedWidth(table, operand), order.keyLength) : fullWidth;
    if (width > 0) return {true, false, width};
  }
  return {};
}

}  // namespace mxe::driver
