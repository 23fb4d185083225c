// Constants, negation, arithmetic, comparisons, logical connectives and the
// LIKE pattern match. Both operands are always evaluated.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "area/table_area.h"
#include "base/driver_context.h"
#include "core/index/key_encoding.h"
#include "expr/functions.h"

namespace mxe::driver::expr {

namespace {

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The host's collation of character keys; byte order without a host.
int collate(EvalContext& context, const uint8_t* a, const uint8_t* b, size_t n) {
  const COREFUNCTABLE* core = driverContext().core;
  const int oem = context.compileTableIsOem() ? 1 : 0;
  while (n > 0) {
    const size_t chunk = std::min<size_t>(n, 32767);
    const int r = core && core->compareKeys ? core->compareKeys(a, b, int16_t(chunk), oem, 1, context.task)
                                            : std::memcmp(a, b, chunk);
    if (r != 0) return sign(r);
    a += chunk;
    b += chunk;
    n -= chunk;
  }
  return 0;
}

// The tail of the longer text against blanks, for exact comparison.
int collateWithBlanks(EvalContext& context, const uint8_t* tail, size_t n, bool tailOnLeft) {
  static const auto blanks = [] {
    std::array<uint8_t, 256> b;
    b.fill(' ');
    return b;
  }();
  while (n > 0) {
    const size_t chunk = std::min(n, blanks.size());
    const int r = tailOnLeft ? collate(context, tail, blanks.data(), chunk) : collate(context, blanks.data(), tail, chunk);
    if (r != 0) return r;
    tail += chunk;
    n -= chunk;
  }
  return 0;
}

int compareText(EvalContext& context, const Cell& left, const Cell& right) {
  const size_t a = size_t(left.length), b = size_t(right.length);
  const size_t common = std::min(a, b);
  const int r = collate(context, left.data, right.data, common);
  if (r != 0) return r;
  if (context.task->exact) {
    // Exact: the shorter text counts as padded with blanks to the longer one.
    if (a > common) return collateWithBlanks(context, left.data + common, a - common, true);
    if (b > common) return collateWithBlanks(context, right.data + common, b - common, false);
    return 0;
  }
  // Not exact: a right text that merely begins with the left one is greater.
  return a < b ? -1 : 0;
}

// Numbers compare as their keys do (a NaN below every number), so that a
// condition holds for the records an order's keys say it holds for.
int compareNumbers(double a, double b) { return index::compareAsKeys(a, b); }

// An empty date is 1e100 in some areas and 0 in others and from CTOD('');
// either way it compares as the empty date, below every date, as date keys
// hold it.
double comparableDate(double julian) { return julian == 1e100 ? 0.0 : julian; }

int compareCells(EvalContext& context, const Cell* cell) {
  const Cell& right = cell[1];
  switch (right.type) {
    case 'C': return compareText(context, cell[0], right);
    case 'L': return (cell[0].logical() != 0) == (right.logical() != 0) ? 0 : 1;
    case 'd': return compareNumbers(comparableDate(cell[0].number()), comparableDate(right.number()));
    default: return compareNumbers(cell[0].number(), right.number());
  }
}

template <class Test>
void compareWith(EvalContext& context, Cell* cell, Test test) {
  setLogicalResult(context, cell, test(compareCells(context, cell)));
}

bool isTrailingFill(uint8_t c) { return c == ' ' || c == 0; }

// Validates the escapes of a pattern: after the escape byte only '%', '_' or
// the escape byte itself may stand.
bool escapesValid(std::string_view pattern, int escape) {
  if (escape < 0) return true;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (uint8_t(pattern[i]) != escape) continue;
    if (i + 1 >= pattern.size()) return false;
    const uint8_t next = uint8_t(pattern[i + 1]);
    if (next != '%' && next != '_' && next != escape) return false;
    ++i;
  }
  return true;
}

// '%' any run of bytes, '_' any one byte, case-sensitive. On a mismatch the
// last '%' takes one byte more and matching resumes behind it, so every split
// of the text is tried ('%ab' matches 'xabab').
bool likeMatch(std::string_view s, std::string_view p, int escape) {
  size_t si = 0, pi = 0;
  size_t starP = std::string_view::npos, starS = 0;
  while (si < s.size()) {
    if (pi < p.size()) {
      const uint8_t c = uint8_t(p[pi]);
      if (escape >= 0 && c == escape) {
        if (s[si] == p[pi + 1]) {
          ++si;
          pi += 2;
          continue;
        }
      } else if (c == '%') {
        starP = pi++;
        starS = si;
        continue;
      } else if (c == '_' || s[si] == p[pi]) {
        ++si;
        ++pi;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    pi = starP + 1;
    si = ++starS;
  }
  while (pi < p.size() && p[pi] == '%' && !(escape == '%')) ++pi;
  return pi == p.size();
}

void likeWith(EvalContext& context, Cell* cell, int escape) {
  std::string_view s = cell[0].text();
  const std::string_view pattern = cell[1].text();
  if (context.task->likeTrim)
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  const bool match = !s.empty() && !pattern.empty() && escapesValid(pattern, escape) && likeMatch(s, pattern, escape);
  setLogicalResult(context, cell, match);
}

}  // namespace

int64_t toCount(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483648LL;
  return int64_t(value);
}

bool setLogicalResult(EvalContext& context, Cell* cell, bool value) {
  if (!context.reserve(cell, 4)) return false;
  cell->setLogical(value);
  return true;
}

bool setNumberResult(EvalContext& context, Cell* cell, double value, char type) {
  if (!context.reserve(cell, 8)) return false;
  cell->setNumber(value, type);
  return true;
}

bool setTextResult(EvalContext& context, Cell* cell, std::string_view text) {
  if (!context.reserve(cell, int64_t(text.size()))) return false;
  std::memmove(cell->data, text.data(), text.size());
  cell->setText(int32_t(text.size()));
  return true;
}

void opTrue(EvalContext& context, Cell* cell) { setLogicalResult(context, cell, true); }
void opFalse(EvalContext& context, Cell* cell) { setLogicalResult(context, cell, false); }
void opNot(EvalContext& context, Cell* cell) { setLogicalResult(context, cell, cell->logical() == 0); }

void opPower(EvalContext& context, Cell* cell) {
  setNumberResult(context, cell, std::pow(cell[0].number(), cell[1].number()));
}

void opNotEqual(EvalContext& c, Cell* cell) { compareWith(c, cell, [](int r) { return r != 0; }); }
void opGreaterEqual(EvalContext& c, Cell* cell) { compareWith(c, cell, [](int r) { return r >= 0; }); }
void opLessEqual(EvalContext& c, Cell* cell) { compareWith(c, cell, [](int r) { return r <= 0; }); }
void opEqual(EvalContext& c, Cell* cell) { compareWith(c, cell, [](int r) { return r == 0; }); }
void opGreater(EvalContext& c, Cell* cell) { compareWith(c, cell, [](int r) { return r > 0; }); }
void opLess(EvalContext& c, Cell* cell) { compareWith(c, cell, [](int r) { return r < 0; }); }

void opExactEqual(EvalContext& context, Cell* cell) {
  if (cell[1].type == 'C' && cell[0].length != cell[1].length) {
    setLogicalResult(context, cell, false);
    return;
  }
  opEqual(context, cell);
}

void opAdd(EvalContext& context, Cell* cell) {
  if (cell[0].type == 'C') {
    // The right text already follows the left one in the scratch buffer.
    cell->setText(cell[0].length + cell[1].length);
    return;
  }
  const char type = cell[0].type == 'd' || cell[1].type == 'd' ? 'd' : 'N';
  setNumberResult(context, cell, cell[0].number() + cell[1].number(), type);
}

void opSubtract(EvalContext& context, Cell* cell) {
  if (cell[0].type == 'C') {
    // The left text's trailing blanks move behind the right text.
    const int32_t left = cell[0].length, right = cell[1].length;
    int32_t kept = left;
    while (kept > 0 && isTrailingFill(cell->data[kept - 1])) --kept;
    std::memmove(cell->data + kept, cell->data + left, size_t(right));
    std::memset(cell->data + kept + right, ' ', size_t(left - kept));
    cell->setText(left + right);
    return;
  }
  const bool dates = cell[0].type == 'd' && cell[1].type == 'd';
  const char type = cell[0].type == 'd' && !dates ? 'd' : 'N';
  setNumberResult(context, cell, cell[0].number() - cell[1].number(), type);
}

void opMultiply(EvalContext& context, Cell* cell) {
  setNumberResult(context, cell, cell[0].number() * cell[1].number());
}

void opDivide(EvalContext& context, Cell* cell) {
  const double divisor = cell[1].number();
  setNumberResult(context, cell, divisor == 0 ? 0.0 : cell[0].number() / divisor);
}

void opModulo(EvalContext& context, Cell* cell) {
  const double divisor = cell[1].number();
  setNumberResult(context, cell, divisor == 0 ? 0.0 : std::fmod(cell[0].number(), divisor));
}

void opContains(EvalContext& context, Cell* cell) {
  const std::string_view needle = cell[0].text(), haystack = cell[1].text();
  const bool found = !needle.empty() && !haystack.empty() && needle[0] && haystack[0] &&
                     haystack.find(needle) != std::string_view::npos;
  setLogicalResult(context, cell, found);
}

void opLike(EvalContext& context, Cell* cell) { likeWith(context, cell, -1); }

void opSqlLike(EvalContext& context, Cell* cell) {
  const std::string_view escape = cell[2].text();
  likeWith(context, cell, escape.empty() ? -1 : int(uint8_t(escape[0])));
}

void opOr(EvalContext& context, Cell* cell) {
  setLogicalResult(context, cell, cell[0].logical() != 0 || cell[1].logical() != 0);
}

void opAnd(EvalContext& context, Cell* cell) {
  setLogicalResult(context, cell, cell[0].logical() != 0 && cell[1].logical() != 0);
}

}  // namespace mxe::driver::expr
