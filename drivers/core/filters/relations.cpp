#include "filters/relations.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "expr/expr.h"
#include "filters/conditions.h"
#include "base/driver_context.h"
#include "base/errors.h"
#include "navigation/navigation.h"
#include "orders/index_layer.h"
#include "records/record_io.h"

namespace mxe::driver {

namespace {

constexpr uint16_t kNoValue = 5;

// Makes `number` the task's current area while the host is called about it.
class CurrentAreaSwitch {
 public:
  CurrentAreaSwitch(TASKSTATE* task, uint16_t number) : task_(task) {
    if (task_) {
      saved_ = task_->currentArea;
      task_->currentArea = number;
    }
  }
  ~CurrentAreaSwitch() {
    if (task_) task_->currentArea = saved_;
  }
  CurrentAreaSwitch(const CurrentAreaSwitch&) = delete;
  CurrentAreaSwitch& operator=(const CurrentAreaSwitch&) = delete;

 private:
  TASKSTATE* task_;
  uint16_t saved_ = 0;
};

const COREFUNCTABLE* core() { return driverContext().core; }

// The relation's value taken out of the parent's result cell before anything
// else evaluates (the cell points into the evaluator's scratch buffer).
struct RelationKey {
  uint16_t type = kNoValue;
  std::string text;
  double number = 0;
  int32_t logical = 0;
};

RelationKey takeKey(const VALUE& cell) {
  RelationKey key;
  key.type = cell.type;
  const auto* bytes = static_cast<const uint8_t*>(cell.data.ptr);
  if (!bytes) {
    key.type = cell.type == 0 ? 0 : kNoValue;
    return key;
  }
  switch (cell.type) {
    case MXE_VT_STRING: key.text.assign(reinterpret_cast<const char*>(bytes), cell.length); break;
    case MXE_VT_DOUBLE: std::memcpy(&key.number, bytes, sizeof key.number); break;
    case MXE_VT_LOGICAL: std::memcpy(&key.logical, bytes, sizeof key.logical); break;
    default: key.type = kNoValue; break;
  }
  return key;
}

void positionByKey(WORKAREA* child, TableArea& table, const RelationKey& key) {
  VALUE sought{};
  sought.type = key.type;
  switch (key.type) {
    case MXE_VT_STRING:
      sought.data.ptr = const_cast<char*>(key.text.c_str());
      sought.length = uint16_t(std::min<size_t>(key.text.size(), UINT16_MAX));
      break;
    case MXE_VT_DOUBLE: sought.data.d = key.number; break;
    case MXE_VT_LOGICAL: sought.data.i16 = int16_t(key.logical != 0); break;
    default: return;
  }
  // An exact seek: a key that is missing, or only on records hidden from the
  // child, leaves it on its phantom record.
  orderSeek(child, table, false, &sought);
}

// The child's end of a relation (its parent count and list of the
// relations that drive it), told through the host.
void endInChild(TASKSTATE* task, DBRELINFO& relation) {
  WORKAREA* child = relation.child;
  if (core() && core()->childEnd) {
    CurrentAreaSwitch current(task, child->areaNumber);
    core()->childEnd(&relation);
  } else if (child->parentCount > 0) {
    --child->parentCount;
  }
}

}  // namespace

RelationList::~RelationList() {
  // The parent closes: every child ends its relation as dbfClearRel would
  // have it, and no child keeps a pending relation that is gone.
  for (auto& record : records) {
    WORKAREA* parent = record->info.parent;
    WORKAREA* child = record->info.child;
    if (parent && relAreaValid(parent->task, child)) {
      if (child->pendingRelation == &record->info) child->pendingRelation = nullptr;
      endInChild(parent->task, record->info);
    }
    if (parent && parent->relations == &record->info) parent->relations = nullptr;
  }
}

bool relAreaValid(const TASKSTATE* task, const WORKAREA* area) {
  if (!task || !area) return false;
  for (int n = 1; n < MXE_MAX_AREAS; ++n) {
    if (task->areas[n].area == area) return true;
  }
  return false;
}

uint16_t setRelation(WORKAREA* parent, TableArea& table, DBRELINFO* info) {
  TASKSTATE* task = taskOf(parent);
  if (info->child == parent || !relAreaValid(task, info->child)) {
    reportCode(kErrInvalidChild);
    return 0;
  }
  const char* text = static_cast<const char*>(info->text.data.ptr);
  auto record = std::make_unique<RelationRecord>();
  record->text = text ? text : "";
  uint8_t* code = compileAgainstTable(parent, table, record->text);
  if (!code) return 0;
  record->code.reset(code);
  info->code.data.ptr = code;
  record->info = *info;
  record->info.parent = parent;
  record->info.text.type = MXE_VT_STRING;
  record->info.text.data.ptr = record->text.data();
  record->info.code.data.ptr = code;
  DBRELINFO* relation = &record->info;
  auto& records = table.conditions.relations.records;
  records.push_back(std::move(record));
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
    if (!relAreaValid(task, child)) continue;
    endInChild(task, record->info);
    // The child must not be left holding a relation that is gone.
    if (relAreaValid(task, child) && child->pendingRelation == &record->info) child->pendingRelation = nullptr;
  }
  records.clear();
  parent->relations = nullptr;
}

void syncChildren(WORKAREA* parent) {
  TableArea* table = tableOf(parent);
  if (!table || !core() || !core()->childSync) return;
  TASKSTATE* task = taskOf(parent);
  for (auto& record : table->conditions.relations.records) {
    WORKAREA* child = record->info.child;
    if (!relAreaValid(task, child)) continue;
    CurrentAreaSwitch current(task, child->areaNumber);
    core()->childSync(&record->info);
  }
}

uint16_t relationValue(WORKAREA* parent, TableArea& table, DBRELINFO* relation) {
  VALUE* cell = parent->result;
  if (!cell) return 0;
  cell->data.ptr = nullptr;
  cell->length = 0;
  if (table.eof) {
    cell->type = 0;
    return 0;
  }
  lazyRead(parent, table);
  TASKSTATE* task = taskOf(parent);
  const auto* code = static_cast<const uint8_t*>(relation->code.data.ptr);
  const uint8_t* produced = code ? expr::exprEvaluateKey(task, code) : nullptr;
  if (!produced) {
    cell->type = kNoValue;
    return 0;
  }
  cell->data.ptr = const_cast<uint8_t*>(produced);
  cell->length = uint16_t(expr::exprResultLength(task));
  cell->type = expr::valueTypeOfResult(expr::exprResultType(task));
  return 1;
}

uint16_t forceChild(WORKAREA* child, TableArea& table) {
  DBRELINFO* relation = child->pendingRelation;
  if (!relation) return 1;
  // The commit must not force the relation again.
  child->pendingRelation = nullptr;
  commitStep(child, table);
  child->pendingRelation = relation;
  TASKSTATE* task = taskOf(child);
  WORKAREA* parent = relation->parent;
  if (!relAreaValid(task, parent) || !parent->result) {
    child->pendingRelation = nullptr;
    goPhantom(child, table);
    return 1;
  }
  // The parent's driver evaluates the relation (through the host), since the
  // parent may be a table of another driver.
  parent->result->type = kNoValue;
  parent->result->data.ptr = nullptr;
  if (core() && core()->childForce) {
    CurrentAreaSwitch current(task, parent->areaNumber);
    core()->childForce(relation);
  }
  const RelationKey key = takeKey(*parent->result);
  child->pendingRelation = nullptr;
  if (key.type == 0) {  // the parent stands at its end
    goPhantom(child, table);
  } else if (key.type == kNoValue) {
    // Nothing to relate by: the child stays where it is.
  } else if (table.controllingOrder) {
    // A child without a controlling order is not moved.
    positionByKey(child, table, key);
  }
  return 1;
}

}  // namespace mxe::driver
