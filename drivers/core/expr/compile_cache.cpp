#include "expr/compile_cache.h"

#include <cstring>

#include "area/table_area.h"
#include "base/code_blocks.h"
#include "base/driver_context.h"
#include "expr/code_block.h"
#include "expr/expression_table.h"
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

// The bytes of a well-formed code block: its header, its program and the end word.
size_t blockLength(const uint8_t* code) {
  const uint8_t* p = code + programOffset(code);
  for (int guard = 0; guard < kMaxCodeBytes && loadWord(p) != kEndOfCode; ++guard) p += instructionSize(p);
  return size_t(p - code) + 2;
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

uint8_t* reuseBlockAgain(WORKAREA* area, std::string_view text, OwnedCode& previousCode) {
  TASKSTATE* task = taskOf(area);
  const CompiledText* kept = keptOf(area, task);
  const uint8_t* previous = previousCode.get();
  if (!previous || !kept || !kept->kept || kept->text != text || codeSourceText(previous) != text ||
      !(kept->reads == readsNow(area, task)))
    return nullptr;
  // Nothing writes into a block once compiled: the same code bytes are the
  // block a fresh copy would be.
  if (blockLength(previous) != kept->block.size() ||
      std::memcmp(previous, kept->block.data(), kept->block.size()) != 0)
    return nullptr;
  clearExprError(task);
  taskExprState(task).resultType = kept->resultType;
  return previousCode.release();
}

void keepCompiled(WORKAREA* area, std::string_view text, const uint8_t* code, const CompileFacts& facts) {
  TASKSTATE* task = taskOf(area);
  CompiledText* kept = keptOf(area, task);
  // A text that does not compile leaves the block kept for another alone.
  if (!kept || !code) return;
  if (facts.readsOtherAreas || facts.readsTags || lastExprError(task).number != 0) {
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
