/*
 * Compiles filter and locate conditions against a table and keeps them in its condition state.
 * compileAgainstTable is the common path: it blanks the record buffer around the compile and puts
 * the record back afterwards. compileLogical adds the check for a logical result, which setFilter
 * needs. conditionHolds evaluates compiled code on the current record. filterText reports
 * whichever condition restricts the table, in a fixed order of precedence.
 */
#include "filters/conditions.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/driver_context.h"
#include "base/errors.h"
#include "expr/expr.h"
#include "records/record_io.h"

namespace mxe::driver {

namespace {

constexpr int32_t kErrEvaluation = 6800;
constexpr int32_t kErrNotLogical = 7800;

// The cell's data pointer is read as a C string, which may be null.
const char* textOf(const VALUE& cell) { return static_cast<const char*>(cell.data.ptr); }

}  // namespace

uint8_t* compileLogical(WORKAREA* area, TableArea& table, const char* text) {
  uint8_t* code = compileAgainstTable(area, table, text);
  if (!code) return nullptr;
  if (expr::exprResultType(taskOf(area)) != 'L') {
    expr::releaseCodeBlock(code);
    reportCode(kErrNotLogical);
    return nullptr;
  }
  return code;
}

uint8_t* compileAgainstTable(WORKAREA* area, TableArea& table, std::string_view text) {
  // Most records fit the buffer on the stack: every query and filter comes
  // through here, and the copy needs no allocation then.
  std::array<uint8_t, 512> small;
  std::vector<uint8_t> large;
  uint8_t* saved = small.data();
  // Records longer than 512 bytes are saved in a heap buffer instead.
  if (table.recordLength > small.size()) {
    large.resize(table.recordLength);
    saved = large.data();
  }
  std::memcpy(saved, table.record, table.recordLength);
  std::memset(table.record, ' ', table.recordLength);
  uint8_t* code = expr::exprCompileInArea(area, text);
  // The record is restored whether or not the compile succeeded.
  std::memcpy(table.record, saved, table.recordLength);
  if (!code) reportCode(kErrEvaluation);
  return code;
}

bool conditionHolds(WORKAREA* area, const uint8_t* code) {
  TASKSTATE* task = taskOf(area);
  const uint8_t* result = expr::exprEvaluate(task, code);
  // A failed evaluation and a non-logical result both count as false.
  if (!result || expr::exprResultType(task) != 'L') return false;
  int32_t value = 0;
  // The logical result is read as a 4-byte integer through memcpy, so the result needs no
  // particular alignment.
  std::memcpy(&value, result, sizeof value);
  return value != 0;
}

uint16_t setFilter(WORKAREA* area, TableArea& table, DBFILTERINFO* info) {
  // The text is copied before compiling, so the table keeps its own copy of it.
  std::string text = textOf(info->text) ? textOf(info->text) : "";
  uint8_t* code = compileLogical(area, table, text.c_str());
  // The compile comes before clearFilter, so a bad condition leaves the old filter in force.
  if (!code) return 0;
  info->code.data.ptr = code;
  clearFilter(area, table);
  table.conditions.filterText = std::move(text);
  table.conditions.filterCode.reset(code);
  return 1;
}

void clearFilter(WORKAREA* area, TableArea& table) {
  table.conditions.filterCode.reset();
  table.conditions.filterText.clear();
  idxResetPositions(area);
}

void filterText(const TableArea& table, uint8_t* out, int size) {
  if (!out || size <= 0) return;
  std::string_view text;
  // A filter comes first, then a query that has both a bitmap and a condition, then the
  // controlling order's FOR text.
  if (hasFilter(table)) {
    text = table.conditions.filterText;
  } else if (table.query.bitmap && table.query.condition) {
    text = expr::codeSourceText(table.query.condition.get());
  } else if (table.controllingOrder && !table.controllingOrder->forText.empty()) {
    text = table.controllingOrder->forText;
  } else {
    return;
  }
  // One byte is kept for the terminator, so a `size` of 1 yields an empty string.
  const size_t n = std::min(text.size(), size_t(size) - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

void clearLocate(TableArea& table) {
  // Like clearFilter, this drops both the compiled code and its text, but resets no order
  // positions.
  table.conditions.locateCode.reset();
  table.conditions.locateText.clear();
}

}  // namespace mxe::driver
