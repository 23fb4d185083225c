// Numeric functions: VAL, STR and STRZERO (the record's number text), the
// day-count conversions INT/FLOAT/ROUND/TRUNC, decimal rounding and the
// mathematical functions.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/driver_context.h"
#include "expr/functions.h"
#include "expr/record_text.h"
#include "values/number_text.h"

namespace mxe::driver::expr {

namespace {

// FLOAT returns this value unchanged instead of turning it into a day count.
constexpr double kEmptyDate = 1e100;
// Subtracted in dayCount, so a truncated input equal to this constant gives day count 0.
constexpr double kJulianOf18991230 = 2415019;

// F is a template argument, so each fn wrapper below gets its own instantiation; the result
// replaces the argument in the same cell.
template <double (*F)(double)>
void unary(EvalContext& context, Cell* cell) {
  setNumberResult(context, cell, F(cell->number()));
}

// NaN (the only value where x == x is false) becomes 0, then the value is clamped to the int32
// range and truncated toward zero before the shift, e.g. 2415020.7 gives 1.
double dayCount(double x) {
  if (!(x == x)) x = 0;
  x = std::clamp(x, -2147483648.0, 2147483647.0);
  return std::trunc(x) - kJulianOf18991230;
}

// Rounds or truncates x to k decimal places; k outside 0..16 leaves x as it is.
double decimalPlaces(double x, double places, bool round) {
  // Fractional places are floored (2.9 gives 2); NaN places fail both comparisons and return x
  // unchanged.
  const double k = std::floor(places);
  if (!(k >= 0 && k <= 16)) return x;
  const double p = std::pow(10.0, k);
  // For x = -1.25 and k = 1: scaled is -12.5, whole is -12, fraction is -0.5, so rounding gives
  // -13 and the result is -1.3.
  const double scaled = p * x;
  double whole = std::trunc(scaled);
  const double fraction = scaled - whole;
  // Half away from zero on both sides of 0.
  if (round && fraction >= 0.5) whole += 1;
  if (round && fraction <= -0.5) whole -= 1;
  return whole / p;
}

// Cells 0..2 hold value, width and decimals. A negative width fails the cell and returns false,
// which makes STRZERO skip its zero fill; negative decimals count as 0.
bool formatNumber(EvalContext& context, Cell* cell) {
  const int64_t width = toCount(cell[1].number());
  if (width < 0) {
    cell->fail();
    return false;
  }
  const int decimals = int(std::max<int64_t>(0, toCount(cell[2].number())));
  const std::string text = convDoubleToStr(cell[0].number(), int(width), decimals);
  // On a failed reservation the cell keeps its number and false is returned.
  if (!context.reserve(cell, int64_t(text.size()))) return false;
  std::memcpy(cell->data, text.data(), text.size());
  cell->setText(int32_t(text.size()));
  return true;
}

// Writes bytes least significant first, each as two uppercase hex digits, high nibble first;
// 0x01020304 with 2 bytes gives "0403". Nothing is reserved, so the cell must already hold 2 *
// bytes bytes.
void toHexBytes(Cell* cell, uint32_t value, int bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < bytes; ++i) {
    const uint8_t b = uint8_t(value >> (8 * i));
    cell->data[2 * i] = uint8_t(kDigits[b >> 4]);
    cell->data[2 * i + 1] = uint8_t(kDigits[b & 15]);
  }
  cell->setText(2 * bytes);
}

double square(double x) { return x * x; }
double absolute(double x) { return std::fabs(x); }
double arcTangent(double x) { return std::atan(x); }
double cosine(double x) { return std::cos(x); }
double sine(double x) { return std::sin(x); }
double exponential(double x) { return std::exp(x); }
double logarithm(double x) { return std::log(x); }
double squareRoot(double x) { return std::sqrt(x); }

}  // namespace

// The plain parser is tried first; only when it reports failure is the text parsed with the
// driver's decimal separator.
void fnVal(EvalContext& context, Cell* cell) {
  double value;
  if (!plainNumberToDouble(cell->data, cell->length, value))
    value = convStrToDouble(cell->chars(), cell->length, driverContext().decimalSeparator);
  setNumberResult(context, cell, value);
}

void fnStr(EvalContext& context, Cell* cell) { formatNumber(context, cell); }

void fnStrZero(EvalContext& context, Cell* cell) {
  if (!formatNumber(context, cell)) return;
  // Only the leading run of blanks becomes '0'; the loop stops at the first non-blank byte.
  for (int32_t i = 0; i < cell->length && cell->data[i] == ' '; ++i) cell->data[i] = '0';
}

// The sign is kept: -2.75 gives -0.75.
void fnFrac(EvalContext& context, Cell* cell) {
  const double x = cell->number();
  setNumberResult(context, cell, x - std::trunc(x));
}

// Unlike FLOAT, INT also converts the empty-date value, which is first clamped to 2147483647.
void fnInt(EvalContext& context, Cell* cell) { setNumberResult(context, cell, dayCount(cell->number())); }

void fnFloat(EvalContext& context, Cell* cell) {
  const double x = cell->number();
  setNumberResult(context, cell, x == kEmptyDate ? x : dayCount(x));
}

// NaN and infinities from the library functions pass unchanged into the result, e.g. LN(0) gives
// -infinity.
void fnAbs(EvalContext& c, Cell* cell) { unary<absolute>(c, cell); }
void fnArctan(EvalContext& c, Cell* cell) { unary<arcTangent>(c, cell); }
void fnCos(EvalContext& c, Cell* cell) { unary<cosine>(c, cell); }
void fnSin(EvalContext& c, Cell* cell) { unary<sine>(c, cell); }
void fnExp(EvalContext& c, Cell* cell) { unary<exponential>(c, cell); }
void fnLn(EvalContext& c, Cell* cell) { unary<logarithm>(c, cell); }
void fnSqr(EvalContext& c, Cell* cell) { unary<square>(c, cell); }
void fnSqrt(EvalContext& c, Cell* cell) { unary<squareRoot>(c, cell); }

void fnRoundDec(EvalContext& context, Cell* cell) {
  setNumberResult(context, cell, decimalPlaces(cell[0].number(), cell[1].number(), true));
}

void fnTruncDec(EvalContext& context, Cell* cell) {
  setNumberResult(context, cell, decimalPlaces(cell[0].number(), cell[1].number(), false));
}

// The int32 cast keeps two's complement, so -1 gives "FFFFFFFF".
void fnL2Bin(EvalContext&, Cell* cell) {
  toHexBytes(cell, uint32_t(int32_t(toCount(cell->number()))), 4);  // the cell's 8 bytes hold the result
}

// Only the low 16 bits survive: 258 is 0x0102 and gives "0201".
void fnI2Bin(EvalContext&, Cell* cell) { toHexBytes(cell, uint32_t(int32_t(toCount(cell->number()))), 2); }

}  // namespace mxe::driver::expr
