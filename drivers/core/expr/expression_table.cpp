/*
 * Holds the expression table as a compile-time array indexed by opcode and answers two questions
 * about it: what a row number stands for (exprRow) and which row a token names (exprLookupEntry).
 * Built-in rows 0-172 are fixed here. Rows 173-236 are rebuilt on each call from the user
 * functions loaded into driverContext(). Look-up returns the first matching row in range, so row
 * order matters: "<=" and "==" sit before "<" and "=". The static_assert pins the section borders.
 */
#include "expr/expression_table.h"

#include <array>
#include <cstdio>

#include "base/driver_context.h"
#include "expr/functions.h"
#include "expr/lexer.h"
#include "os/code_page.h"

namespace mxe::driver::expr {

namespace {

// Shorthands for the table below.
constexpr ExprEntry operand(char type) { return {-2, {}, nullptr, 0, type, 0, {0, 0, 0}, kClassFunction}; }
// Packs one row: argCount is the length of the type string, and argTypes takes its first three
// letters, padded with 0. row(25, "+", opAdd, 7, 'd', "Nd", kOp) gives argCount 2 and argTypes
// {'N', 'd', 0}, so a number plus a date yields a date.
constexpr ExprEntry row(int16_t id, std::string_view name, Handler handler, int8_t precedence, char result,
                        std::string_view args, int8_t rowClass = kClassFunction) {
  const int8_t count = int8_t(args.size());
  auto arg = [&](size_t i) { return i < args.size() ? args[i] : char(0); };
  return {id, name, handler, precedence, result, count, {arg(0), arg(1), arg(2)}, rowClass};
}

// Short names for the class column filled in by the rows below.
constexpr int8_t kOp = kClassArithmetic;
constexpr int8_t kCmp = kClassComparison;
constexpr int8_t kLog = kClassLogical;
constexpr int8_t kConst = kClassLogicalConstant;
constexpr int8_t kFree = kClassRecordIndependent;

}  // namespace

// Opcode ranges are 0-7 operand kinds, 8-16 constants and negation, 17-68 binary operators and
// 69-172 functions. Rows sharing an id are variants of one name by argument types. Type letters: C
// character, L logical, d julian date, D YYYYMMDD text, N number, n number text. Precedence runs 9
// for power, 8 for * / %, 7 for + -, 6 for comparisons, 5 for NOT, 4 for AND and 3 for OR.
// Inserting or removing a row renumbers every later opcode.
constexpr std::array<ExprEntry, kFirstUserRow> kBuiltinRows = {{
    // 0-7: operand kinds
    operand('C'), operand('L'), operand('d'), operand('D'), operand('N'), operand('n'), operand('C'), operand('N'),
    // 8-16: constants and negation
    row(8, ".TRUE.", opTrue, 0, 'L', "", kConst),
    row(8, "TRUE", opTrue, 0, 'L', "", kConst),
    row(8, ".T.", opTrue, 0, 'L', "", kConst),
    row(10, ".FALSE.", opFalse, 0, 'L', "", kConst),
    row(10, "FALSE", opFalse, 0, 'L', "", kConst),
    row(10, ".F.", opFalse, 0, 'L', "", kConst),
    row(12, ".NOT.", opNot, 5, 'L', "L", kLog),
    row(12, "!", opNot, 5, 'L', "L", kLog),
    row(12, "NOT", opNot, 5, 'L', "L", kLog),
    // 17-68: binary operators
    row(17, "^", opPower, 9, 'N', "NN", kOp),
    row(17, "**", opPower, 9, 'N', "NN", kOp),
    row(19, "#", opNotEqual, 6, 'L', "CC", kCmp),
    row(19, "#", opNotEqual, 6, 'L', "NN", kCmp),
    row(19, "#", opNotEqual, 6, 'L', "dd", kCmp),
    row(19, "#", opNotEqual, 6, 'L', "LL", kCmp),
    row(19, "<>", opNotEqual, 6, 'L', "CC", kCmp),
    row(19, "<>", opNotEqual, 6, 'L', "NN", kCmp),
    row(19, "<>", opNotEqual, 6, 'L', "dd", kCmp),
    row(19, "<>", opNotEqual, 6, 'L', "LL", kCmp),
    row(19, "!=", opNotEqual, 6, 'L', "CC", kCmp),
    row(19, "!=", opNotEqual, 6, 'L', "NN", kCmp),
    row(19, "!=", opNotEqual, 6, 'L', "dd", kCmp),
    row(19, "!=", opNotEqual, 6, 'L', "LL", kCmp),
    row(21, ">=", opGreaterEqual, 6, 'L', "CC", kCmp),
    row(21, ">=", opGreaterEqual, 6, 'L', "NN", kCmp),
    row(21, ">=", opGreaterEqual, 6, 'L', "dd", kCmp),
    row(23, "<=", opLessEqual, 6, 'L', "CC", kCmp),
    row(23, "<=", opLessEqual, 6, 'L', "NN", kCmp),
    row(23, "<=", opLessEqual, 6, 'L', "dd", kCmp),
    row(25, "+", opAdd, 7, 'N', "NN", kOp),
    row(25, "+", opAdd, 7, 'd', "Nd", kOp),
    row(25, "+", opAdd, 7, 'd', "dN", kOp),
    row(25, "+", opAdd, 7, 'd', "dd", kOp),
    row(25, "+", opAdd, 7, 'C', "CC", kOp),
    row(30, "-", opSubtract, 7, 'N', "NN", kOp),
    row(30, "-", opSubtract, 7, 'N', "dd", kOp),
    row(30, "-", opSubtract, 7, 'd', "dN", kOp),
    row(30, "-", opSubtract, 7, 'C', "CC", kOp),
    row(40, "*", opMultiply, 8, 'N', "NN", kOp),
    row(50, "/", opDivide, 8, 'N', "NN", kOp),
    row(60, "%", opModulo, 8, 'N', "NN", kOp),
    row(70, "$", opContains, 6, 'L', "CC", kCmp),
    row(80, "==", opExactEqual, 6, 'L', "CC", kCmp),
    row(80, "==", opExactEqual, 6, 'L', "NN", kCmp),
    row(80, "==", opExactEqual, 6, 'L', "LL", kCmp),
    row(80, "==", opExactEqual, 6, 'L', "dd", kCmp),
    row(82, "=", opEqual, 6, 'L', "CC", kCmp),
    row(82, "=", opEqual, 6, 'L', "NN", kCmp),
    row(82, "=", opEqual, 6, 'L', "dd", kCmp),
    row(82, "=", opEqual, 6, 'L', "LL", kCmp),
    row(83, "LIKE", opLike, 6, 'L', "CC", kCmp),
    row(100, ">", opGreater, 6, 'L', "CC", kCmp),
    row(100, ">", opGreater, 6, 'L', "NN", kCmp),
    row(100, ">", opGreater, 6, 'L', "dd", kCmp),
    row(110, "<", opLess, 6, 'L', "CC", kCmp),
    row(110, "<", opLess, 6, 'L', "NN", kCmp),
    row(110, "<", opLess, 6, 'L', "dd", kCmp),
    row(150, "OR", opOr, 3, 'L', "LL", kLog),
    row(160, "AND", opAnd, 4, 'L', "LL", kLog),
    row(150, ".OR.", opOr, 3, 'L', "LL", kLog),
    row(160, ".AND.", opAnd, 4, 'L', "LL", kLog),
    // 69-172: built-in functions
    row(175, "CTOD", fnCtod, 0, 'd', "C"),
    row(180, "DTOS", fnDtos, 0, 'C', "D"),
    row(180, "DTOS", fnDtos, 0, 'C', "d"),
    row(185, "DTOC", fnDtoc, 0, 'C', "DN"),
    row(185, "DTOC", fnDtoc, 0, 'C', "dN"),
    row(190, "DATE", fnDate, 0, 'd', "", kFree),
    row(194, "DAY", fnDay, 0, 'N', "d"),
    row(194, "DAY", fnDay, 0, 'N', "D"),
    row(196, "MONTH", fnMonth, 0, 'N', "d"),
    row(196, "MONTH", fnMonth, 0, 'N', "D"),
    row(198, "YEAR", fnYear, 0, 'N', "d"),
    row(198, "YEAR", fnYear, 0, 'N', "D"),
    row(200, "DELETED", fnDeleted, 0, 'L', ""),
    row(220, "IIF", fnIif, 0, 'C', "LCC"),
    row(220, "IIF", fnIif, 0, 'N', "LNN"),
    row(220, "IIF", fnIif, 0, 'L', "LLL"),
    row(220, "IIF", fnIif, 0, 'd', "Ldd"),
    row(222, "IF", fnIif, 0, 'C', "LCC"),
    row(222, "IF", fnIif, 0, 'N', "LNN"),
    row(222, "IF", fnIif, 0, 'L', "LLL"),
    row(222, "IF", fnIif, 0, 'd', "Ldd"),
    row(240, "RECNO", fnRecno, 0, 'N', ""),
    row(250, "STR", fnStr, 0, 'C', "NNN"),
    row(260, "SUBSTR", fnSubstr, 0, 'C', "CNN"),
    row(270, "TIME", fnTime, 0, 'C', "", kFree),
    row(280, "UPPER", fnUpper, 0, 'C', "C"),
    row(290, "VAL", fnVal, 0, 'N', "C"),
    row(310, "RIGHT", fnRight, 0, 'C', "CN"),
    row(320, "LEFT", fnLeft, 0, 'C', "CN"),
    row(330, "TRIM", fnTrim, 0, 'C', "C"),
    row(330, "RTRIM", fnTrim, 0, 'C', "C"),
    row(340, "DESCEND", fnDescend, 0, 'C', "C"),
    row(350, "SPACE", fnSpace, 0, 'C', "N"),
    row(360, "LEN", fnLen, 0, 'N', "C"),
    row(360, "LENGTH", fnLen, 0, 'N', "C"),
    row(361, "FRAC", fnFrac, 0, 'N', "N", kOp),
    row(362, "INT", fnInt, 0, 'N', "N", kOp),
    row(362, "INT", fnInt, 0, 'N', "d", kOp),
    row(363, "FLOAT", fnFloat, 0, 'N', "N", kOp),
    row(363, "FLOAT", fnFloat, 0, 'N', "d", kOp),
    row(364, "ROUND", fnFloat, 0, 'N', "N", kOp),
    row(364, "ROUND", fnFloat, 0, 'N', "d", kOp),
    row(365, "TRUNC", fnFloat, 0, 'N', "N", kOp),
    row(365, "TRUNC", fnFloat, 0, 'N', "d", kOp),
    row(366, "ABS", fnAbs, 0, 'N', "N", kOp),
    row(367, "ARCTAN", fnArctan, 0, 'N', "N", kOp),
    row(368, "COS", fnCos, 0, 'N', "N", kOp),
    row(369, "SIN", fnSin, 0, 'N', "N", kOp),
    row(370, "EXP", fnExp, 0, 'N', "N", kOp),
    row(371, "LN", fnLn, 0, 'N', "N", kOp),
    row(372, "POWER", opPower, 0, 'N', "NN", kOp),
    row(373, "SQR", fnSqr, 0, 'N', "N", kOp),
    row(374, "SQRT", fnSqrt, 0, 'N', "N", kOp),
    row(375, "ROUNDDEC", fnRoundDec, 0, 'N', "NN", kOp),
    row(376, "TRUNCDEC", fnTruncDec, 0, 'N', "NN", kOp),
    row(380, "STRZERO", fnStrZero, 0, 'C', "NNN"),
    row(381, "ALLTRIM", fnAlltrim, 0, 'C', "C"),
    row(390, "EMPTY", fnEmpty, 0, 'L', "C"),
    row(390, "EMPTY", fnEmpty, 0, 'L', "N"),
    row(390, "EMPTY", fnEmpty, 0, 'L', "L"),
    row(390, "EMPTY", fnEmpty, 0, 'L', "d"),
    row(400, "TIMEODAY", fnTimeOfDay, 0, 'C', "N"),
    row(401, "AT", fnAt, 0, 'N', "CC"),
    row(401, "POS", fnAt, 0, 'N', "CC"),
    row(401, "RAT", fnRat, 0, 'N', "CC"),
    row(410, "LTRIM", fnLtrim, 0, 'C', "C"),
    row(402, "TRANSFORM", fnTransform, 0, 'C', "CC"),
    row(402, "TRANSFORM", fnTransform, 0, 'C', "NC"),
    row(402, "TRANSFORM", fnTransform, 0, 'C', "LC"),
    row(402, "TRANSFORM", fnTransform, 0, 'C', "dC"),
    row(403, "RECCOUNT", fnRecCount, 0, 'N', "", kFree),
    row(404, "LASTREC", fnRecCount, 0, 'N', "", kFree),
    row(405, "ALIAS", fnAlias, 0, 'C', "", kFree),
    row(406, "ORDER", fnOrder, 0, 'N', ""),
    row(407, "ORDKEY", fnOrdKey, 0, 'C', ""),
    row(408, "INDEXKEY", fnOrdKey, 0, 'C', ""),
    row(409, "SELECT", fnSelect, 0, 'N', ""),
    row(410, "EOF", fnEof, 0, 'L', ""),
    row(411, "BOF", fnBof, 0, 'L', ""),
    row(412, "FOUND", fnFound, 0, 'L', ""),
    row(415, "STOD", fnStod, 0, 'd', "C"),
    row(416, "SOUNDEX", fnSoundex, 0, 'C', "C"),
    row(418, "LOWER", fnLower, 0, 'C', "C"),
    row(430, "PADC", fnPadc, 0, 'C', "CNC"),
    row(431, "PADL", fnPadl, 0, 'C', "CNC"),
    row(432, "PADR", fnPadr, 0, 'C', "CNC"),
    row(450, "CHR", fnChr, 0, 'C', "N"),
    row(451, "ZR_VFGET", fnVfget, 0, 'C', "CNC"),
    row(455, "L2BIN", fnL2Bin, 0, 'C', "N"),
    row(456, "I2BIN", fnI2Bin, 0, 'C', "N"),
    row(457, "ISNULL", fnIsNull, 0, 'L', "CL"),
    row(457, "ISNULL", fnIsNull, 0, 'L', "LL"),
    row(457, "ISNULL", fnIsNull, 0, 'L', "NL"),
    row(457, "ISNULL", fnIsNull, 0, 'L', "nL"),
    row(457, "ISNULL", fnIsNull, 0, 'L', "DL"),
    row(457, "ISNULL", fnIsNull, 0, 'L', "dL"),
    row(458, "SQLLIKE", opSqlLike, 0, 'L', "CCC"),
    row(461, "OEMUPPER", fnOemUpper, 0, 'C', "C"),
    row(462, "OEMLOWER", fnOemLower, 0, 'C', "C"),
    row(478, "ZRCHAR", fnSpace, 0, 'C', "N"),
    row(480, "QKEYVAL", fnQkeyval, 0, 'C', "C"),
    row(480, "QKEYVAL", fnQkeyval, 0, 'N', "C"),
    row(480, "QKEYVAL", fnQkeyval, 0, 'L', "C"),
    row(480, "QKEYVAL", fnQkeyval, 0, 'd', "C"),
}};

// Code blocks store row numbers, so the build stops if an edit moves the last operator, first
// function or last built-in row off 68, 69 or 172.
static_assert(kBuiltinRows[68].name == ".AND." && kBuiltinRows[69].name == "CTOD" && kBuiltinRows[172].name == "QKEYVAL",
              "row numbers are opcodes stored in code blocks");

namespace {


// Names of the unfilled user-function slots.
const std::array<std::array<char, 9>, kLastUserRow - kFirstUserRow + 1>& slotNames() {
  // Built on first call: 64 names, UD01FUNC to UD64FUNC, each 8 bytes plus the terminator snprintf
  // writes into the ninth.
  static const auto names = [] {
    std::array<std::array<char, 9>, kLastUserRow - kFirstUserRow + 1> n{};
    for (size_t i = 0; i < n.size(); ++i) std::snprintf(n[i].data(), n[i].size(), "UD%02zuFUNC", i + 1);
    return n;
  }();
  return names;
}

// Tokens are upper-cased into a buffer of this size, so only their first 19 bytes are compared.
constexpr size_t kTokenLimit = 19;

// Compares the upper-cased token with a row's name by the look-up rules.
bool nameMatches(std::string_view token, std::string_view name, int length) {
  // Operand rows have empty names and are never found; the first-byte test rejects other rows
  // early.
  if (name.empty() || token.empty() || name[0] != token[0]) return false;
  // Prefix mode: the whole name must begin the token. Token "<=" matches both "<=" (row 23) and
  // "<" (row 110); the caller's ascending scan takes row 23.
  if (length <= 0) return name.size() <= token.size() && token.substr(0, name.size()) == name;
  const size_t n = size_t(length);
  // Exact mode: the first `length` bytes must agree, and the name must be at least that long.
  if (n > name.size() || token.substr(0, n) != name.substr(0, n)) return false;
  // A shortened name needs at least 4 bytes. With length 4, "SUBS" finds SUBSTR; with length 3,
  // "SUB" finds nothing, and "LEN" finds LEN but not LENGTH. "TIME" matches TIME and TIMEODAY, and
  // the earlier row, TIME, wins.
  return token.size() >= 4 || name.size() == token.size();
}

}  // namespace


// Built-in rows are returned as a copy. Any other number gives a placeholder with id 500, type
// 'L', no handler and filled false; outside 173-236 its name is also empty.
RowView exprRow(int row) {
  if (row >= 0 && row < kFirstUserRow) return {kBuiltinRows[size_t(row)], true};
  RowView view{ExprEntry{500, {}, nullptr, 0, 'L', 0, {0, 0, 0}, kClassFunction}, false};
  if (row < kFirstUserRow || row > kLastUserRow) return view;
  const auto& rows = driverContext().userFunctions.rows;
  const size_t slot = size_t(row - kFirstUserRow);
  // A slot past the loaded functions stays unfilled and gets its UDnnFUNC name, 8 bytes without
  // the terminator.
  if (slot >= rows.size()) {
    view.entry.name = std::string_view(slotNames()[slot].data(), 8);
    return view;
  }
  // A loaded function keeps id 500 and kClassFunction but takes its name, types and the shared
  // fnUser handler from the user-function row. The name is a view into that row and is valid only
  // while the loaded rows stay unchanged.
  const UserFunction& f = rows[slot];
  view.entry.name = f.name;
  view.entry.handler = fnUser;
  view.entry.resultType = f.resultType;
  view.entry.argCount = int8_t(f.argCount);
  for (size_t i = 0; i < 3; ++i) view.entry.argTypes[i] = f.argTypes[i];
  view.filled = true;
  return view;
}

// Builds the token, then scans user rows (for function searches only) and built-in rows in
// ascending order, returning the first match.
int exprLookupEntry(std::string_view text, int length, int first, int last) {
  // Prefix mode ends the token at the first blank or NUL byte; exact mode takes `length` bytes,
  // capped at the text's size.
  size_t end = 0;
  if (length <= 0) {
    while (end < text.size() && text[end] && !isBlank(text[end])) ++end;
  } else {
    end = std::min(size_t(length), text.size());
  }
  // Upper-casing through os::upperByte lets lower- or mixed-case input match the upper-case names.
  char buffer[kTokenLimit];
  const size_t n = std::min(end, kTokenLimit);
  for (size_t i = 0; i < n; ++i) buffer[i] = char(os::upperByte(uint8_t(text[i])));
  const std::string_view token(buffer, n);
  // The exact length is capped at 19 like the token; 0 selects prefix mode.
  const int exactLength = length <= 0 ? 0 : int(std::min<size_t>(size_t(length), kTokenLimit));
  // User functions are tried first only when the search starts at the first function row, so a
  // loaded function named like a built-in shadows it there.
  if (first == kFirstFunctionRow) {
    const size_t filled = driverContext().userFunctions.rows.size();
    for (size_t slot = 0; slot < filled && kFirstUserRow + int(slot) <= kLastUserRow; ++slot) {
      const int r = kFirstUserRow + int(slot);
      if (nameMatches(token, exprRow(r).entry.name, exactLength)) return r;
    }
  }
  // This scan stops before row 173 whatever `last` is; user rows are reached only through the loop
  // above.
  for (int r = first; r <= last && r < kFirstUserRow; ++r)
    if (nameMatches(token, kBuiltinRows[size_t(r)].name, exactLength)) return r;
  // -1 when no row in range matches, an empty token included.
  return -1;
}

}  // namespace mxe::driver::expr
