#include "expr/compile_cache.h"

#include <cstring>

#include "area/table_area.h"
#include "base/code_blocks.h"
#include "base/driver_context.h"
#include "expr/eval_state.h"
#include "expr/expr.h"

namespace mxe::driver::expr {

namespace {

// The table's kept block. Only an open table's fields stay fixed, and only
// the task's own entry for the area is what the compile reads.
CompiledText* keptOf(WORKAREA* area, TASKSTATE* task) {
  TableArea* table = tableOf(area);
  if (!task || !table || !table->file) return nullptr;
  if (area->areaNumber < 1 || area->areaNumber > MXE_MAX_AREAS || task->areas[area->areaNumber].area != area)
    return nullptr;
  return &table->compiled;
}

CompiledText::Reads readsNow(const WORKAREA* area, const TASKSTATE* task) {
  CompiledText::Reads reads;
  reads.areaNumber = area->areaNumber;
  reads.areaKind = task->areas[area->areaNumber].kind;
  reads.strWidth = defaultStrWidth(task);
  reads.strDecimals = defaultStrDecimals(task);
  reads.decimalSeparator = driverContext().decimalSeparator;
  reads.userFunctions = driverContext().userFunctions.rows.size();
  return reads;
}

}  // namespace

uint8_t* reuseCompiled(WORKAREA* area, std::string_view text) {
  TASKSTATE* task = taskOf(area);
  const CompiledText* kept = keptOf(area, task);
  if (!kept || !kept->kept || kept->text != text || !(kept->reads == readsNow(area, task))) return nullptr;
  uint8_t* code = allocateCodeBlock(kept->allocated);
  if (!code) return nullptr;
  std::memcpy(code, kept->block.data(), kept->block.size());
  taskExprState(task).resultType = kept->resultType;
  return code;
}

void keepCompiled(WORKAREA* area, std::string_view text, const uint8_t* code, const CompileFacts& facts) {
  TASKSTATE* task = taskOf(area);
  CompiledText* kept = keptOf(area, task);
  // A text that does not compile leaves the block kept for another alone.
  if (!kept || !code) return;
  if (facts.readsOtherAreas || lastExprError(task).number != 0) {
    kept->kept = false;
    return;
  }
  kept->text.assign(text);
  kept->reads = readsNow(area, task);
  kept->block.assign(code, code + facts.blockBytes);
  kept->allocated = facts.allocated;
  kept->resultType = taskExprState(task).resultType;
  kept->kept = true;
}

}  // namespace mxe::driver::expr
