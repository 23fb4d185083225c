/*
 * Keeps a parent area's relations to child areas. setRelation checks the child, compiles the
 * relation text against the parent's table and stores a RelationRecord holding the text, the code
 * and a DBRELINFO copy that points at both. It then tells the core through childStart with the
 * child's area number made current. clearRelations ends each relation in its child before dropping
 * every record. relationValue evaluates a relation's code on the parent's current record into the
 * parent's result cell.
 */
#include "filters/relations.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "base/driver_context.h"
#include "base/errors.h"
#include "expr/expr.h"
#include "filters/conditions.h"
#include "records/record_io.h"

namespace mxe::driver {

namespace {

const COREFUNCTABLE* core() { return driverContext().core; }

}  // namespace

uint16_t setRelation(WORKAREA* parent, TableArea& table, DBRELINFO* info) {
  TASKSTATE* task = taskOf(parent);
  // An area cannot be related to itself, and the child must be valid for the task.
  if (info->child == parent || !relAreaValid(task, info->child)) {
    reportCode(kErrInvalidChild);
    return 0;
  }
  const char* text = static_cast<const char*>(info->text.data.ptr);
  auto record = std::make_unique<RelationRecord>();
  record->text = text ? text : "";
  uint8_t* code = compileAgainstTable(parent, table, record->text);
  // A failed compile has already been reported by compileAgainstTable, and nothing is stored.
  if (!code) return 0;
  record->code.reset(code);
  info->code.data.ptr = code;
  record->info = *info;
  record->info.parent = parent;
  record->info.text.type = MXE_VT_STRING;
  // The text pointer refers to the record's own string; moving the unique_ptr into the vector
  // leaves that string where it is.
  record->info.text.data.ptr = record->text.data();
  record->info.code.data.ptr = code;
  DBRELINFO* relation = &record->info;
  auto& records = table.conditions.relations.records;
  records.push_back(std::move(record));
  // parent->relations always names the first relation, even as more are appended; a vector
  // reallocation moves only the pointers, not the records.
  parent->relations = &records.front()->info;
  if (core() && core()->childStart) {
    CurrentAreaSwitch current(task, info->child->areaNumber);
    core()->childStart(relation);
  }
  return 1;
}

void clearRelations(WORKAREA* parent, TableArea& table) {
  TASKSTATE* task = taskOf(parent);
  auto& records = table.conditions.relations.records;
  for (auto& record : records) {
    WORKAREA* child = record->info.child;
    // Children no longer valid are skipped, but their records are still dropped below.
    if (!relAreaValid(task, child)) continue;
    endInChild(task, record->info);
    // The child must not be left holding a relation that is gone.
    if (relAreaValid(task, child) && child->pendingRelation == &record->info) child->pendingRelation = nullptr;
  }
  records.clear();
  parent->relations = nullptr;
}

uint16_t relationValue(WORKAREA* parent, TableArea& table, DBRELINFO* relation) {
  VALUE* cell = parent->result;
  if (!cell) return 0;
  // The cell is emptied first, so no return path leaves an earlier pointer in it.
  cell->data.ptr = nullptr;
  cell->length = 0;
  // At end of file the type is 0, which tells this apart from a failed evaluation
  // (kNoRelationValue).
  if (table.eof) {
    cell->type = 0;
    return 0;
  }
  lazyRead(parent, table);
  TASKSTATE* task = taskOf(parent);
  const auto* code = static_cast<const uint8_t*>(relation->code.data.ptr);
  const uint8_t* produced = code ? expr::exprEvaluateKey(task, code) : nullptr;
  if (!produced) {
    cell->type = kNoRelationValue;
    return 0;
  }
  // The cell points at the evaluator's own result rather than a copy of it.
  cell->data.ptr = const_cast<uint8_t*>(produced);
  cell->length = uint16_t(expr::exprResultLength(task));
  cell->type = expr::valueTypeOfResult(expr::exprResultType(task));
  return 1;
}

}  // namespace mxe::driver
