// Relations from a parent table to child tables: each keeps its child on the
// record that matches the parent's current one. A move of the parent only
// marks the relation pending in the child (through the host); the child is
// positioned when it is next used (navigation/follow_relation.h), by seeking
// its controlling order with the relation's value for the parent record.
#pragma once

#include <cstdint>

#include "area/relation_links.h"
#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

inline constexpr int32_t kErrInvalidChild = 2700;
// The result type of a relation value that cannot be evaluated.
inline constexpr uint16_t kNoRelationValue = 5;

// dbfSetRel's work: compiles the relation against the parent, keeps a record
// of it and starts it in the child (through the host). A child that is not a
// registered area, or the parent itself, is refused with 2700.
uint16_t setRelation(WORKAREA* parent, TableArea& table, DBRELINFO* info);
// dbfClearRel's work: ends every relation in its child and forgets it.
void clearRelations(WORKAREA* parent, TableArea& table);
// dbfRelEval's work: the relation's value for the parent's current record in
// key form, in the parent's result cell. At the parent's end there is no
// record to relate: type 0 and 0; a value that cannot be evaluated: type 5, 0.
uint16_t relationValue(WORKAREA* parent, TableArea& table, DBRELINFO* relation);

}  // namespace mxe::driver
