/*
 * Evaluates the numeric and date function nodes. TMathExpression dispatches on its Kind for TRUNC,
 * ROUND, ABS and the float functions, and each of its value getters runs checkArguments first,
 * directly or through GetExprType, so a wrong count or type of parameter raises before any value
 * is read. TRUNC and ROUND report an integer type and compute through the 64-bit helpers, which
 * raise the invalid-operation error when the rounded value does not fit; the float kinds compute a
 * double, and their integer reads fall back to the base class. TRoundDecExpr scales by a power of
 * ten, TDecodeDateTimeExpr picks one part of a decoded date-time, and TNowExpr reads the local
 * clock.
 */
#include "math_functions.h"

#include <cmath>

#include "date_time.h"
#include "operators.h"
#include "os/clock.h"

namespace mxesql {
namespace {

constexpr double kPi = 3.141592653589793;

}  // namespace

int64_t RoundToInt64(double value) {
  // nearbyint rounds in the current rounding mode, ties to even by default, so 2.5 gives 2 and 3.5
  // gives 4; WholeAs gives no value when the whole number does not fit, and that case raises.
  const std::optional<int64_t> r = WholeAs<int64_t>(std::nearbyint(value));
  if (!r) raiseInvalidFloatOperation();
  return *r;
}

int64_t TruncToInt64(double value) {
  const std::optional<int64_t> t = WholeAs<int64_t>(std::trunc(value));
  if (!t) raiseInvalidFloatOperation();
  return *t;
}

const char* TMathExpression::name() const {
  static const char* const kNames[] = {"TRUNC", "ROUND", "ABS", "ARCTAN", "COS", "EXP",  "FRAC",
                                       "INT",   "LN",    "PI",  "SIN",    "SQR", "SQRT", "POWER"};
  // Kind indexes this table directly, so its names must stay in the order of the TMathKind
  // enumerators.
  return kNames[Kind];
}

void TMathExpression::checkArguments() {
  if (Kind == mkPi) return;
  // POWER takes a base and an exponent, every other kind one parameter; PI takes none and returned
  // above without any check.
  const int32_t wanted = Kind == mkPower ? 2 : 1;
  bool ok = ParamCount() == wanted;
  // A parameter passes only when its type's enumerator lies at or after ttFloat in TExprType.
  for (int32_t i = 0; ok && i < wanted; ++i) ok = GetParam(i)->GetExprType() >= ttFloat;
  if (!ok) raiseInvalidParameter(name());
}

double TMathExpression::argument() { return GetParam(0)->GetAsFloat(); }

TExprType TMathExpression::GetExprType() {
  checkArguments();
  return Kind == mkTrunc || Kind == mkRound ? ttInteger : ttFloat;
}

std::string TMathExpression::GetAsString() {
  if (GetExprType() == ttInteger) return std::to_string(GetAsInteger());
  return FloatText(GetAsFloat());
}

double TMathExpression::GetAsFloat() {
  checkArguments();
  switch (Kind) {
    case mkTrunc:
    // Reads through GetAsInteger, so even the float value of TRUNC or ROUND must fit 32 bits.
    case mkRound: return GetAsInteger();
    case mkAbs: return std::fabs(argument());
    case mkArcTan: return std::atan(argument());
    case mkCos: return std::cos(argument());
    case mkExp: return std::exp(argument());
    case mkFrac: {
      const double x = argument();
      // The fraction keeps the sign of its argument: -2.75 gives -0.75.
      return x - std::trunc(x);
    }
    case mkInt: return std::trunc(argument());
    case mkLn: {
      const double x = argument();
      // The negated test also catches NaN; zero and negative arguments raise.
      if (!(x > 0)) raiseInvalidFloatOperation();
      return std::log(x);
    }
    case mkPi: return kPi;
    case mkSin: return std::sin(argument());
    case mkSqr: {
      const double x = argument();
      return x * x;
    }
    case mkSqrt: {
      const double x = argument();
      if (x < 0) raiseInvalidFloatOperation();
      return std::sqrt(x);
    }
    case mkPower: {
      const double base = argument(), exponent = GetParam(1)->GetAsFloat();
      if (!(base > 0)) raiseInvalidFloatOperation();
      // Computed as exp(y·ln b), so the base must be positive: 0 and -8 raise even where the power
      // would exist, and 2 to the 10 comes out within rounding of 1024.
      return std::exp(exponent * std::log(base));
    }
  }
  // Reached only for a Kind outside the enum.
  return 0;
}

int32_t TMathExpression::GetAsInteger() {
  checkArguments();
  switch (Kind) {
    case mkTrunc: return CheckedInt32(TruncToInt64(argument()));
    case mkRound: return CheckedInt32(RoundToInt64(argument()));
    case mkAbs: {
      const int32_t v = GetParam(0)->GetAsInteger();
      // Negated through unsigned arithmetic, so the lowest 32-bit value wraps to itself instead of
      // overflowing; -7 gives 7.
      return v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v;
    }
    default: return TExpression::GetAsInteger();
  }
}

int64_t TMathExpression::GetAsLargeInt() {
  checkArguments();
  switch (Kind) {
    case mkTrunc: return TruncToInt64(argument());
    case mkRound: return RoundToInt64(argument());
    case mkAbs: {
      const int64_t v = GetParam(0)->GetAsLargeInt();
      return v < 0 ? static_cast<int64_t>(0ull - static_cast<uint64_t>(v)) : v;
    }
    default: return TExpression::GetAsLargeInt();
  }
}

int64_t TMathExpression::GetAsCurrency() {
  checkArguments();
  // The float kinds (PI among them has no argument): their value scaled, so
  // mixed trees still read them.
  if (Kind != mkTrunc && Kind != mkRound && Kind != mkAbs) return RoundToInt64(GetAsFloat() * 10000.0);
  const int64_t c = GetParam(0)->GetAsCurrency();
  switch (Kind) {
    // Integer division drops the fraction toward zero in scaled units: 12.3456 is 123456, giving
    // 120000; -1.5 is -15000, giving -10000.
    case mkTrunc: return c / 10000 * 10000;
    // Back to units as a double, rounded ties to even, and rescaled: 2.5 (25000) gives 2 and 3.5
    // gives 4.
    case mkRound: return UnitsAsCurrency(RoundToInt64(static_cast<double>(c) / 10000.0));
    // -(c + 1) cannot overflow for any negative c; for -5 it is 4, and the added one gives 5.
    default: return c < 0 ? CheckedSum(0, -(c + 1)) + 1 : c;
  }
}

double TRoundDecExpr::GetAsFloat() {
  const double n = Param(0, Round ? "ROUNDDEC" : "TRUNCDEC")->GetAsFloat();
  const int32_t digits = Param(1, Round ? "ROUNDDEC" : "TRUNCDEC")->GetAsInteger();
  // Counts of 0 and below round to whole units, tens, hundreds ...
  const double scale = std::pow(10.0, digits);
  double v = n * scale;
  // Adding half before truncating rounds half up for positive values: 2.345 to 2 digits is 234.5 +
  // 0.5, truncated to 235, giving 2.35 as far as the double represents it; -1 digit turns 1234
  // into 123.4, giving 1230.
  if (Round) v += 0.5;
  return std::trunc(v) / scale;
}

int32_t TDecodeDateTimeExpr::GetAsInteger() {
  static const char* const kNames[] = {"YEAR", "MONTH", "DAY", "HOUR", "MIN", "SEC", "MSEC"};
  // The part's name goes to Param so a missing parameter is reported under that function.
  const DateParts p = decodeDateTime(Param(0, kNames[Part])->GetAsFloat());
  switch (Part) {
    case dpYear: return p.year;
    case dpMonth: return p.month;
    case dpDay: return p.day;
    case dpHour: return p.hour;
    case dpMin: return p.minute;
    case dpSec: return p.second;
    // The default branch serves dpMSec.
    default: return p.millisecond;
  }
}

double TNowExpr::GetAsFloat() {
  const os::LocalDateTime t = os::now();
  // A date encodeDate cannot build gives day 0.
  const double day = encodeDate(t.year, t.month, t.day).value_or(0);
  // The time of day as milliseconds over a day's 86400000: 18:00:00.000 adds 0.75.
  return day + (t.hour * 3600000.0 + t.minute * 60000.0 + t.second * 1000.0 + t.millisecond) / 86400000.0;
}

}  // namespace mxesql
