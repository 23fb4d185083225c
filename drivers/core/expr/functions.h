// The handlers of the expression table's rows. Each receives the first
// argument cell (the others follow it) and leaves the result in that cell;
// a negative length ends the evaluation.
#pragma once

#include <cstdint>

#include "expr/eval_state.h"

namespace mxe::driver::expr {

// Converts a numeric argument to a count, position, width or code: truncated
// toward zero and kept inside the 32-bit range (NaN gives 0).
int64_t toCount(double value);

// Operators and constants.
void opTrue(EvalContext&, Cell*);
void opFalse(EvalContext&, Cell*);
void opNot(EvalContext&, Cell*);
void opPower(EvalContext&, Cell*);
void opNotEqual(EvalContext&, Cell*);
void opGreaterEqual(EvalContext&, Cell*);
void opLessEqual(EvalContext&, Cell*);
void opEqual(EvalContext&, Cell*);
void opExactEqual(EvalContext&, Cell*);
void opGreater(EvalContext&, Cell*);
void opLess(EvalContext&, Cell*);
void opAdd(EvalContext&, Cell*);
void opSubtract(EvalContext&, Cell*);
void opMultiply(EvalContext&, Cell*);
void opDivide(EvalContext&, Cell*);
void opModulo(EvalContext&, Cell*);
void opContains(EvalContext&, Cell*);
void opLike(EvalContext&, Cell*);
void opSqlLike(EvalContext&, Cell*);
void opOr(EvalContext&, Cell*);
void opAnd(EvalContext&, Cell*);

// Character functions.
void fnSubstr(EvalContext&, Cell*);
void fnUpper(EvalContext&, Cell*);
void fnLower(EvalContext&, Cell*);
void fnOemUpper(EvalContext&, Cell*);
void fnOemLower(EvalContext&, Cell*);
void fnRight(EvalContext&, Cell*);
void fnLeft(EvalContext&, Cell*);
void fnTrim(EvalContext&, Cell*);
void fnLtrim(EvalContext&, Cell*);
void fnAlltrim(EvalContext&, Cell*);
void fnDescend(EvalContext&, Cell*);
void fnSpace(EvalContext&, Cell*);
void fnLen(EvalContext&, Cell*);
void fnAt(EvalContext&, Cell*);
void fnRat(EvalContext&, Cell*);
void fnSoundex(EvalContext&, Cell*);
void fnPadc(EvalContext&, Cell*);
void fnPadl(EvalContext&, Cell*);
void fnPadr(EvalContext&, Cell*);
void fnChr(EvalContext&, Cell*);

// Numeric functions.
void fnVal(EvalContext&, Cell*);
void fnStr(EvalContext&, Cell*);
void fnStrZero(EvalContext&, Cell*);
void fnFrac(EvalContext&, Cell*);
void fnInt(EvalContext&, Cell*);
void fnFloat(EvalContext&, Cell*);
void fnAbs(EvalContext&, Cell*);
void fnArctan(EvalContext&, Cell*);
void fnCos(EvalContext&, Cell*);
void fnSin(EvalContext&, Cell*);
void fnExp(EvalContext&, Cell*);
void fnLn(EvalContext&, Cell*);
void fnSqr(EvalContext&, Cell*);
void fnSqrt(EvalContext&, Cell*);
void fnRoundDec(EvalContext&, Cell*);
void fnTruncDec(EvalContext&, Cell*);
void fnL2Bin(EvalContext&, Cell*);
void fnI2Bin(EvalContext&, Cell*);

// Date and time functions.
void fnCtod(EvalContext&, Cell*);
void fnStod(EvalContext&, Cell*);
void fnDtos(EvalContext&, Cell*);
void fnDtoc(EvalContext&, Cell*);
void fnDate(EvalContext&, Cell*);
void fnTime(EvalContext&, Cell*);
void fnTimeOfDay(EvalContext&, Cell*);
void fnDay(EvalContext&, Cell*);
void fnMonth(EvalContext&, Cell*);
void fnYear(EvalContext&, Cell*);

// Logical and conversion functions.
void fnIif(EvalContext&, Cell*);
void fnEmpty(EvalContext&, Cell*);
void fnIsNull(EvalContext&, Cell*);
void fnTransform(EvalContext&, Cell*);

// Functions of the compile area's table state.
void fnDeleted(EvalContext&, Cell*);
void fnRecno(EvalContext&, Cell*);
void fnRecCount(EvalContext&, Cell*);
void fnAlias(EvalContext&, Cell*);
void fnOrder(EvalContext&, Cell*);
void fnOrdKey(EvalContext&, Cell*);
void fnSelect(EvalContext&, Cell*);
void fnEof(EvalContext&, Cell*);
void fnBof(EvalContext&, Cell*);
void fnFound(EvalContext&, Cell*);
void fnQkeyval(EvalContext&, Cell*);
void fnVfget(EvalContext&, Cell*);

// User functions (rows 173-236).
void fnUser(EvalContext&, Cell*);

// Result writers: reserve the room in the cell, then store the value.
bool setLogicalResult(EvalContext& context, Cell* cell, bool value);
bool setNumberResult(EvalContext& context, Cell* cell, double value, char type = 'N');
bool setTextResult(EvalContext& context, Cell* cell, std::string_view text);

// Year, month and day of a julian day number; false for empty dates.
bool julianToYearMonthDay(const EvalContext& context, double julian, int& year, int& month, int& day);
// Writes a julian day number as YYYYMMDD into `out` (8 bytes); blanks for empty dates.
void julianToText(const EvalContext& context, double julian, char* out);

}  // namespace mxe::driver::expr
