#include "navigation/follow_relation.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "area/relation_links.h"
#include "base/driver_context.h"
#include "filters/relations.h"
#include "navigation/ordered_moves.h"
#include "records/record_io.h"
#include "records/record_write.h"
#include "records/record_position.h"

namespace mxe::driver {

namespace {

const COREFUNCTABLE* core() { return driverContext().core; }

// The relation's value taken out of the parent's result cell before anything
// else evaluates (the cell points into the evaluator's scratch buffer).
struct RelationKey {
  uint16_t type = kNoRelationValue;
  std::string text;
  double number = 0;
  int32_t logical = 0;
};

RelationKey takeKey(const VALUE& cell) {
  RelationKey key;
  key.type = cell.type;
  const auto* bytes = static_cast<const uint8_t*>(cell.data.ptr);
  if (!bytes) {
    key.type = cell.type == 0 ? 0 : kNoRelationValue;
    return key;
  }
  switch (cell.type) {
    case MXE_VT_STRING: key.text.assign(reinterpret_cast<const char*>(bytes), cell.length); break;
    case MXE_VT_DOUBLE: std::memcpy(&key.number, bytes, sizeof key.number); break;
    case MXE_VT_LOGICAL: std::memcpy(&key.logical, bytes, sizeof key.logical); break;
    default: key.type = kNoRelationValue; break;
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

}  // namespace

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
  parent->result->type = kNoRelationValue;
  parent->result->data.ptr = nullptr;
  if (core() && core()->childForce) {
    CurrentAreaSwitch current(task, parent->areaNumber);
    core()->childForce(relation);
  }
  const RelationKey key = takeKey(*parent->result);
  child->pendingRelation = nullptr;
  if (key.type == 0) {  // the parent stands at its end
    goPhantom(child, table);
  } else if (key.type == kNoRelationValue) {
    // Nothing to relate by: the child stays where it is.
  } else if (table.controllingOrder) {
    // A child without a controlling order is not moved.
    positionByKey(child, table, key);
  }
  return 1;
}

}  // namespace mxe::driver
