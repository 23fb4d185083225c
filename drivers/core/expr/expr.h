// xBase expressions of the table drivers: compiled once into a postfix code
// block, evaluated as often as needed on the current record of the areas the
// block names. Filters, locate conditions, scopes, relations, index keys and
// FOR conditions, dbfCompile/dbfEvalBlock and the engine's zr_Eval* calls all
// go through this API.
//
// Errors are reported through the host's callbacks with the numbers 6300 to
// 7900 (7000 also at evaluation time, 7300 for invalid dates); the number and
// text of the last one are kept per task as well (lastExprError). Only 7900
// ("operator invalid, but fixed") lets a compile go on.
//
// One task runs one compile or evaluation at a time; a nested evaluation (a
// relation forced while a field is fetched) saves and restores the outer one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/code_blocks.h"
#include "mxe_driver.h"

namespace mxe::driver::expr {

// Type letters of expression values: 'C' text, 'L' logical (32-bit 0/1),
// 'N' number (double), 'd' date as julian day number (double), 'D' date as
// the 8 characters YYYYMMDD, 'n' number held as its text.

// ---- Compiling ---------------------------------------------------------

// Compiles `text` against the task's current area (the caller selects the
// area first and, for conditions, blanks the record buffer around the call).
// The caller's text is never written to: `=>` and `=<` are reported (7900)
// and fixed in the block's own copy of the source.
// Returns a new code block from the host's allocator (free it with
// releaseCodeBlock), or null after an error report. The result type letter
// is left in exprResultType(task).
uint8_t* exprCompile(TASKSTATE* task, std::string_view text);

// As exprCompile, and refuses a result that is not logical with 7800: every
// condition compiled against a table (filter, locate, relation, scope, query,
// FOR condition) must be logical.
uint8_t* exprCompileCondition(TASKSTATE* task, std::string_view text);

// Compiles against `area`: makes it the task's current area for the compile
// and restores the previous one. `condition` asks for a logical result (7800).
// Null after an error; lastExprError(area->task) then holds its number and text.
uint8_t* exprCompileInArea(WORKAREA* area, std::string_view text, bool condition = false);

// Frees a code block through the host's release callback.
using driver::releaseCodeBlock;

// `text` with names, operators and functions in capitals and every quoted
// text ('...' or "...") as written, since NAME='abc' and NAME='ABC' pick
// other records: the form in which an expression is kept where case does
// not matter to it (a tag's key text). A quote never closed runs to the end.
std::string upperOutsideQuotes(std::string_view text);

// The source text stored in a code block (after the 7900 fixes).
std::string_view codeSourceText(const uint8_t* code);
// The area number that was current when the block was compiled.
uint16_t codeCompileArea(const uint8_t* code);

// ---- Evaluating --------------------------------------------------------

// Runs a code block on the current records of the areas it names. Returns the
// result at the start of the task's scratch buffer, followed by a zero byte
// (valid until the next compile or evaluation of the task), or null after a
// failure (already reported). `useMemoCache` lets memo fields be read from the
// area's pending memo texts before the memo file.
const uint8_t* exprExecute(TASKSTATE* task, const uint8_t* code, bool useMemoCache = false);
// exprExecute, then display forms: 'n' becomes 'N' (double), 'd' becomes 'D'
// (YYYYMMDD text).
const uint8_t* exprEvaluate(TASKSTATE* task, const uint8_t* code, bool useMemoCache = false);
// exprExecute with the current area's key-evaluation flag set, then key forms:
// 'n' becomes 'N', 'D' becomes 'd' (blank text 0).
const uint8_t* exprEvaluateKey(TASKSTATE* task, const uint8_t* code, bool useMemoCache = false);

// Type letter and length of the last result of the task (compile or evaluation).
char exprResultType(const TASKSTATE* task);
int exprResultLength(const TASKSTATE* task);

// A typed copy of a result, for C++ callers that do not want raw bytes.
struct ExprValue {
  char type = 0;       // 'C', 'D', 'L', 'N', 'd' or 'n'
  std::string text;    // 'C', 'D', 'n': the bytes
  double number = 0;   // 'N', 'd'
  bool logical = false;  // 'L'
};
// Evaluates with exprEvaluate; false after a failure (reported).
bool evaluateToValue(TASKSTATE* task, const uint8_t* code, ExprValue& out);

// The VALUE type code for a result type letter, as dbfEvalBlock hands results
// out: 1024 for 'C', 'D' and 'n'; 128 for 'L'; 8 for 'N' and 'd'; 0 otherwise.
uint16_t valueTypeOfResult(char typeLetter);

// ---- Errors ------------------------------------------------------------

struct ExprError {
  int32_t number = 0;  // 0 when none since the last clearExprError
  std::string text;    // the text that filled the message's "%s", may be empty
};
const ExprError& lastExprError(const TASKSTATE* task);
void clearExprError(const TASKSTATE* task);

// ---- Task settings the expressions read --------------------------------

// Settings of a task that the host's TASKSTATE does not carry. The exact,
// LIKE-trim, ASCII-case and STR default settings, the date picture, epoch and
// day offset come from TASKSTATE.
struct ExprSettings {
  bool ordersPositioned = false; // QKEYVAL need not position the tag first
};

// STR's width and decimals when neither the call nor a field gives them.
int16_t defaultStrWidth(const TASKSTATE* task);
int16_t defaultStrDecimals(const TASKSTATE* task);
ExprSettings& exprSettings(const TASKSTATE* task);

// While an index builder evaluates a key once to learn its length, TRIM and
// RTRIM count the blanks they remove for the task's current area.
void startTrimmedBlankCount(const TASKSTATE* task);
int32_t stopTrimmedBlankCount(const TASKSTATE* task);

// The order QKEYVAL last made current (read by the query optimiser), 0 none.
uint16_t qkeyvalOrder(const TASKSTATE* task);

// Drops the per-task state (scratch buffer, settings) of a task that ends.
void forgetTask(const TASKSTATE* task);

// ---- Seams for the order layer -----------------------------------------

// The key of the current record in a named tag, as QKEYVAL returns it.
struct OrderKey {
  char keyType = 'C';  // 'C', 'N', 'D' (date) or 'L'
  std::string bytes;   // 'C': the key bytes; 'L': one byte
  double number = 0;   // 'N' and 'D': decoded from the sortable form
};
// Installed by the order layer; every member may be null, which gives the
// answer of an area without orders.
struct OrderHooks {
  // Number of the controlling order, 0 for natural order.
  uint16_t (*controllingOrder)(WORKAREA* area) = nullptr;
  // Key expression of the controlling order; empty when there is none.
  std::string (*controllingKeyText)(WORKAREA* area) = nullptr;
  // Makes `tag` the controlling order (positioned on the current record unless
  // `positioned`), fills `key` and returns the order number; 0 for an unknown
  // tag, an area without orders or an empty table.
  uint16_t (*tagKey)(WORKAREA* area, std::string_view tag, bool positioned, OrderKey& key) = nullptr;
  // The key type of `tag` ('C', 'N', 'D' or 'L', as OrderKey has it), 0 for
  // an unknown tag; positions nothing.
  char (*tagKeyType)(WORKAREA* area, std::string_view tag) = nullptr;
};
void setOrderHooks(const OrderHooks& hooks);
// The key type of a tag of the area through the installed hook; 0 when
// there is no such tag (or no hook).
char tagKeyType(WORKAREA* area, std::string_view tag);

}  // namespace mxe::driver::expr
